#include "kvarc/gf.hpp"

#include <stdexcept>

namespace kvarc::gf {

Field make_field(int m, std::uint32_t primitive_polynomial) {
  if (m < 2 || m > 16 || (primitive_polynomial >> m) != 1)
    throw std::invalid_argument("field polynomial must have degree m, 2 <= m <= 16");
  Field field;
  field.m = m;
  field.polynomial = primitive_polynomial;
  field.order = (1u << m) - 1;
  field.exp.resize(2 * std::size_t{field.order});
  field.log.assign(std::size_t{field.order} + 1, 0);
  // Successive powers of alpha: multiply by x and reduce by the polynomial. The polynomial is
  // primitive exactly when these run through every non-zero element before returning to 1.
  std::uint32_t power = 1;
  for (std::uint32_t i = 0; i < field.order; ++i) {
    if (power == 1 && i != 0) throw std::invalid_argument("field polynomial is not primitive");
    field.exp[i] = static_cast<Element>(power);
    field.log[power] = i;
    power <<= 1;
    if (power >> m) power ^= primitive_polynomial;
  }
  if (power != 1) throw std::invalid_argument("field polynomial is not primitive");
  for (std::uint32_t i = field.order; i < 2 * field.order; ++i)
    field.exp[i] = field.exp[i - field.order];
  return field;
}

Element inverse(const Field& field, Element a) {
  return field.exp[(field.order - field.log[a]) % field.order];
}

Element alpha_pow(const Field& field, std::int64_t exponent) {
  const auto order = static_cast<std::int64_t>(field.order);
  return field.exp[static_cast<std::size_t>(((exponent % order) + order) % order)];
}

}  // namespace kvarc::gf
