#include "ui/dialog_messages.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace prevadel {

namespace {

constexpr std::string_view LOCALE = "zh_cn";

struct DialogMessage {
  std::string_view source;  // as Tk's dialogs ask for it
  std::string_view chinese;
};

// Every text that Tk 8.6's file dialog (tkfbox.tcl), folder dialog
// (choosedir.tcl) and message box (msgbox.tcl) look up, with the message
// boxes those dialogs open themselves. Tk ships a zh_cn catalogue, but it
// answers "&Yes"/"&No" with 确定/取消, puts the mnemonics on Chinese
// characters (no Alt+letter reaches them) and lacks the file dialog's "does
// not exist" text as 8.6 spells it; this table stands over it. Each mnemonic
// stays on the English letter, in parentheses as Chinese desktops write it:
// the dialogs also bind some of those letters directly (Alt+S, Alt+O, Alt+H,
// Alt+T). "%1$s" is the path the dialog fills in.
constexpr DialogMessage MESSAGES[] = {
    // Titles.
    {"Open", "打开"},
    {"Save As", "另存为"},
    {"Choose Directory", "选择目录"},
    // Labels, check box and buttons.
    {"&Directory:", "目录(&D)："},
    {"File &name:", "文件名(&N)："},
    {"File &names:", "文件名(&N)："},
    {"Files of &type:", "文件类型(&T)："},
    {"&Selection:", "所选目录(&S)："},
    {"Show &Hidden Files and Directories", "显示隐藏文件和目录(&H)"},
    {"Show &Hidden Directories", "显示隐藏目录(&H)"},
    {"&OK", "确定(&O)"},
    {"&Cancel", "取消(&C)"},
    {"&Open", "打开(&O)"},
    {"&Save", "保存(&S)"},
    {"&Yes", "是(&Y)"},
    {"&No", "否(&N)"},
    {"&Abort", "中止(&A)"},
    {"&Retry", "重试(&R)"},
    {"&Ignore", "忽略(&I)"},
    // The file-type label Tk's own callers give the file dialog.
    {"All Files", "所有文件"},
    // The file dialog's warnings. Tk 8.6 asks for "does not exist" after two
    // blanks; the one-blank form is the catalogue's and later Tk's.
    {"File \"%1$s\"  does not exist.", "文件“%1$s”不存在。"},
    {"File \"%1$s\" does not exist.", "文件“%1$s”不存在。"},
    {"Directory \"%1$s\" does not exist.", "目录“%1$s”不存在。"},
    {"Cannot change to the directory \"%1$s\".\nPermission denied.", "无法进入目录“%1$s”。\n没有访问权限。"},
    {"Invalid file name \"%1$s\".", "文件名“%1$s”无效。"},
    {"File \"%1$s\" already exists.\nDo you want to overwrite it?", "文件“%1$s”已存在。\n要替换它吗？"},
};

}  // namespace

void install_chinese_dialog_messages(tk::Interp& interp) {
  try {
    // Windows and macOS show the system's own dialogs, in the system's language.
    if (interp.call({"tk", "windowingsystem"}).str() != "x11") return;
    // First the locale: changing it loads Tk's own catalogue of that locale,
    // which would otherwise replace the entries below.
    interp.call({"::msgcat::mclocale", LOCALE});
    std::vector<tk::Obj> pairs;
    pairs.reserve(2 * std::size(MESSAGES));
    for (const DialogMessage& m : MESSAGES) {
      pairs.emplace_back(m.source);
      pairs.emplace_back(m.chinese);
    }
    // mcmset records in the namespace it is called from, and the dialogs look
    // up from their own (::tk::dialog::file, ::tk) outwards, taking the first
    // found: the entries go into ::tk, where Tk keeps its own. `namespace
    // inscope` appends the words to the command as list elements.
    interp.call({"namespace", "inscope", "::tk", "::msgcat::mcmset", LOCALE, tk::Obj::list(pairs)});
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: Tk's dialogs stay in English: %s\n", e.what());
  }
}

}  // namespace prevadel
