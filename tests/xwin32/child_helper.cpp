// A child for the registry tests: it runs until its standard input closes, then exits with a
// status whose low byte differs from the status itself.
#include <cstdio>

int main() {
  while (std::getchar() != EOF) {
  }
  return 300;
}
