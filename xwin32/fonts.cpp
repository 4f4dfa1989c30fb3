#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xwin32/internal.hpp"

namespace {

constexpr int kDefaultPixelSize = 13;

// Faces in order of preference. A fresh Wine prefix has neither Consolas nor Tahoma; it offers
// the host's fonts instead, and on Debian those are the DejaVu faces.
constexpr const wchar_t* kFixedFaces[] = {L"Consolas", L"DejaVu Sans Mono"};
constexpr const wchar_t* kProportionalFaces[] = {L"Tahoma", L"DejaVu Sans"};

// What an X font name asks for.
struct FontRequest {
  bool fixed = false;
  int pixel_size = kDefaultPixelSize;
  bool bold = false;
  bool italic = false;
};

int CALLBACK note_face(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool face_installed(const wchar_t* face) {
  UniqueDc dc(CreateCompatibleDC(nullptr));
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc.get(), &wanted, note_face, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// The first installed face of a preference list, or the first one, for GDI to substitute.
template <std::size_t N>
const wchar_t* first_installed(const wchar_t* const (&faces)[N]) {
  for (const wchar_t* face : faces) {
    if (face_installed(face)) return face;
  }
  return faces[0];
}

// Chosen once per process: the installed fonts do not change under a running program.
const wchar_t* face_for(bool fixed) {
  static const wchar_t* const fixed_face = first_installed(kFixedFaces);
  static const wchar_t* const proportional_face = first_installed(kProportionalFaces);
  return fixed ? fixed_face : proportional_face;
}

bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Words are matched on the lowered name; the fields are split from the name as given. Field 7
// of an XLFD name is the pixel size.
FontRequest parse_font_name(const std::string& name) {
  std::string lowered = name;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  FontRequest request;
  std::vector<std::string> fields(1);
  for (const char c : name) {
    if (c == '-') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (fields.size() >= 8) {
    const int size = std::atoi(fields[7].c_str());
    if (size > 0) request.pixel_size = size;
  }
  request.fixed =
      contains(lowered, "fixed") || contains(lowered, "courier") || contains(lowered, "mono");
  request.bold = contains(lowered, "bold");
  request.italic =
      contains(lowered, "-i-") || contains(lowered, "italic") || contains(lowered, "oblique");
  return request;
}

UniqueFont create_font(const FontRequest& request) {
  const DWORD pitch_and_family =
      request.fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
  return UniqueFont(CreateFontW(-request.pixel_size, 0, 0, 0, request.bold ? FW_BOLD : FW_NORMAL,
                                request.italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, pitch_and_family,
                                face_for(request.fixed)));
}

// Metrics of a font the way XFontStruct carries them; fixed faces are as wide as their "M".
void measure(HFONT font, bool fixed, XFontStruct& info) {
  UniqueDc dc(CreateCompatibleDC(nullptr));
  HGDIOBJ previous = SelectObject(dc.get(), font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.get(), &metrics);
  SIZE em{};
  GetTextExtentPoint32W(dc.get(), L"M", 1, &em);
  SelectObject(dc.get(), previous);

  info.ascent = metrics.tmAscent;
  info.descent = metrics.tmDescent;
  info.min_bounds.width = fixed ? em.cx : metrics.tmAveCharWidth;
  info.max_bounds.width = fixed ? em.cx : metrics.tmMaxCharWidth;
  for (XCharStruct* bounds : {&info.min_bounds, &info.max_bounds}) {
    bounds->ascent = info.ascent;
    bounds->descent = info.descent;
  }
}

}  // namespace

void select_font(HDC hdc, HFONT& selected, HFONT font) {
  if (font == selected) return;
  SelectObject(hdc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  selected = font;
}

void deselect_font(HFONT font) {
  for (const auto& drawable : g_drawables) {
    if (drawable->hdc && drawable->selected_font == font) {
      select_font(drawable->hdc.get(), drawable->selected_font, nullptr);
    }
  }
  if (g_measuring.dc && g_measuring.selected_font == font) {
    select_font(g_measuring.dc.get(), g_measuring.selected_font, nullptr);
  }
}

extern "C" {

// Every call makes a new GDI font and id, also for a name loaded before.
XFontStruct* XLoadQueryFont(Display*, const char* name) {
  std::lock_guard lock(g_mu);
  const FontRequest request = parse_font_name(name ? name : "fixed");
  UniqueFont font = create_font(request);
  if (!font) return nullptr;

  auto info = std::make_unique<XFontStruct>();
  info->min_char_or_byte2 = 32;
  info->max_char_or_byte2 = 255;
  measure(font.get(), request.fixed, *info);
  info->fid = g_next_font++;

  XFontStruct* result = info.get();
  g_fonts[result->fid] = FontImpl{std::move(font), std::move(info)};
  return result;
}

int XFreeFont(Display*, XFontStruct* font_struct) {
  std::lock_guard lock(g_mu);
  if (!font_struct) return 0;
  const auto font = g_fonts.find(font_struct->fid);
  if (font == g_fonts.end()) return 1;
  deselect_font(font->second.hfont.get());
  g_fonts.erase(font);
  return 1;
}

}  // extern "C"
