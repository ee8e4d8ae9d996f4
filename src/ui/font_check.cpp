/*
 * Asks fontconfig for fonts that cover zh-cn and reports whether the list has an entry; a failed
 * step counts as no font. The small deleters let unique_ptr release the fontconfig objects on
 * every return path. On Windows the answer is fixed.
 */
#include "ui/font_check.h"

#ifndef _WIN32
#include <fontconfig/fontconfig.h>

#include <memory>
#endif

namespace prevadel {

const std::string MISSING_CJK_FONT_HINT =
    "[提示] 未找到中文字体，界面文字会显示为方框。请安装 fonts-wqy-microhei（或 fonts-noto-cjk），"
    "例如：sudo apt install fonts-wqy-microhei";

#ifdef _WIN32

bool has_cjk_font(const std::string&) { return true; }

#else

namespace {

struct ConfigFree {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct LangSetFree {
  void operator()(FcLangSet* l) const { FcLangSetDestroy(l); }
};
struct ObjectSetFree {
  void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FontSetFree {
  void operator()(FcFontSet* f) const { FcFontSetDestroy(f); }
};

}  // namespace

bool has_cjk_font(const std::string& config_file) {
  // Stays null for the process's current configuration, which is shared and must not be destroyed
  // here.
  std::unique_ptr<FcConfig, ConfigFree> own;
  FcConfig* config = nullptr;  // null: the process's current configuration
  if (!config_file.empty()) {
    own.reset(FcConfigCreate());
    // FcTrue makes a missing file an error instead of passing it over. Parsing only reads the
    // settings; FcConfigBuildFonts then scans the font directories, without which there would be
    // no fonts to list.
    if (!own || !FcConfigParseAndLoad(own.get(), reinterpret_cast<const FcChar8*>(config_file.c_str()), FcTrue) ||
        !FcConfigBuildFonts(own.get()))
      return false;
    config = own.get();
  } else if (!FcInit()) {
    return false;
  }
  std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
  std::unique_ptr<FcLangSet, LangSetFree> langs(FcLangSetCreate());
  std::unique_ptr<FcObjectSet, ObjectSetFree> fields(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!pattern || !langs || !fields) return false;
  FcLangSetAdd(langs.get(), reinterpret_cast<const FcChar8*>("zh-cn"));
  // The pattern stores its own copy of the language set, so both owners free separate objects.
  FcPatternAddLangSet(pattern.get(), FC_LANG, langs.get());
  std::unique_ptr<FcFontSet, FontSetFree> fonts(FcFontList(config, pattern.get(), fields.get()));
  return fonts && fonts->nfont > 0;
}

#endif

}  // namespace prevadel
