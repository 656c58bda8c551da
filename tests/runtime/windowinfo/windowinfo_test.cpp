// The window-information listing and the generated source: exact texts for
// each kind of window, escaping, cuts at whole characters and whole lines,
// the colours of the window, the clipboard, the commands that reach it, and
// ZEF_SetForeground.
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/player.h"
#include "forms/forms.h"
#include "harness.h"
#include "imagewin/imagewin.h"
#include "support.h"
#include "tests/runtime/textwin/tw_util.h"
#include "textwin/textwin.h"

namespace {

const char kHead[] = "\t// ZEFLIB --- Automatic Source Generator\n";
const char kLast[] = "\tZEF_SetForeground(ZEFMAINWINDOW);\n";
const char kStars[] = "******* Window information *******\n";
const char kEnd[] = "**********************************\n";
const char kSaved[] = "クリップボードにレイアウト作成ソースリストを保存しました．\n";

uint32_t ChooseWindowInfo(const ZpMenuView*) { return IDM_WINDOW_INFO; }

std::string Strip(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

class WindowInfo : public ::testing::Test {
 protected:
  zt::TempDir dir{"zef_info_"};
  char saved_directory[260];

  void SetUp() override {
    Reset();
    memcpy(saved_directory, zef_text.log_directory, sizeof saved_directory);
    snprintf(zef_text.log_directory, sizeof zef_text.log_directory, "%s/", dir.path.c_str());
  }
  void TearDown() override {
    Reset();
    memcpy(zef_text.log_directory, saved_directory, sizeof saved_directory);
  }
  static void Reset() {
    ZEF_ResetForms();
    ZEF_ResetImages();
    ZEF_ResetText();
    ZEF_DoEvents();
  }

  struct Result {
    std::string source, listing;
  };
  // What one run of the command in window w put on the clipboard and printed
  // (read back through the window's log).
  Result Info(int w, bool post = false) {
    size_t before = Logged(w).size();
    ClearClipboard();
    if (post) {
      ZP_PostMessage(ZEF_TextTable[w].window, ZP_MSG_COMMAND, IDM_WINDOW_INFO, 0);
      PumpUntil([] { return !ClipboardText().empty(); });
    } else {
      ZEF_PrintWindowInfo(w);
    }
    return {ClipboardText(), Logged(w).substr(before)};
  }
  // Everything printed in window w so far (its log is started on first use).
  std::string Logged(int w) {
    if (tw_state(w) == 0) ZEF_StartLog(w);
    char name[520];
    TextLogFileName(w, name, sizeof name);
    return Strip(zt::ReadText(name));
  }
  static int tw_state(int w) {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    return ZEF_TextTable[w].log_state;
  }
  static int Current() {
    std::lock_guard<std::recursive_mutex> lock(TextLock());
    return ZEF_CurrentText;
  }
};

// The composer's console alone: exactly four source lines, no image section.
TEST_F(WindowInfo, OnlyTextWindowZero) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 672, 0, 152, 469), 0);
  Result r = Info(0);
  EXPECT_EQ(r.source, std::string(kHead) + "\t// [Text Window]\n\tZEF_OpenTextWindow(0,672,0,152,469);\n" + kLast);
  EXPECT_EQ(r.listing, std::string(kStars) + "[Text Window]\n 0 X:672 Y:0 W:152 H:469\n" + kEnd + kSaved);
}

// Image windows by depth and flag, in slot order, with their outer corner,
// image size and zoom; the listing line of each.
TEST_F(WindowInfo, ImageWindowsByDepthAndFlag) {
  typedef int (*Create)(int, const char*, int, int, int, int, int);
  struct {
    Create create;
    int slot;
    const char* title;
    int x, y, width, height, zoom;
    const char* line;
    const char* listed;
  } cases[] = {
      {ZEF_CreateImage, 0, "cam", 100, 50, 640, 480, 100, "\tZEF_CreateImage(0,\"cam\",100,50,640,480,100);\n",
       " 0 32 1  'cam' X:100 Y:50 W:640 H:480 ZM:100%\n"},
      {ZEF_CreateImageFL, 3, "wide", 5, 6, 64, 32, 200, "\tZEF_CreateImageFL(3,\"wide\",5,6,64,32,200);\n",
       " 3 32 0  'wide' X:5 Y:6 W:64 H:32 ZM:200%\n"},
      {ZEF_CreateImage8, 7, "grey", 30, 40, 400, 300, 50, "\tZEF_CreateImage8(7,\"grey\",30,40,400,300,50);\n",
       " 7 8 1  'grey' X:30 Y:40 W:400 H:300 ZM:50%\n"},
      {ZEF_CreateImage8FL, 255, "", 0, 0, 120, 90, 100, "\tZEF_CreateImage8FL(255,\"\",0,0,120,90,100);\n",
       " 255 8 0  '' X:0 Y:0 W:120 H:90 ZM:100%\n"},
  };
  std::string lines, listed;
  for (auto& c : cases) {
    ASSERT_EQ(c.create(c.slot, c.title, c.x, c.y, c.width, c.height, c.zoom), 0) << c.line;
    lines += c.line;
    listed += c.listed;
    if (c.slot == 7) {
      // A creation path with the flag 1 lists as ZEF_CreateImage.
      ASSERT_EQ(ZEF_CreateImageEx(100, 9, "ex", 1, 2, 160, 120, 32), 0);
      lines += "\tZEF_CreateImage(9,\"ex\",1,2,160,120,100);\n";
      listed += " 9 32 1  'ex' X:1 Y:2 W:160 H:120 ZM:100%\n";
    }
  }
  ASSERT_EQ(ZEF_OpenTextWindow(2, 700, 10, 300, 500), 0);
  Result r = Info(2);
  EXPECT_EQ(r.source, std::string(kHead) + "\t// [Image Window]\n" + lines +
                          "\t// [Text Window]\n\tZEF_OpenTextWindow(2,700,10,300,500);\n" + kLast);
  EXPECT_EQ(r.listing, std::string(kStars) + "[Image Window]\n" + listed + "[Text Window]\n 2 X:700 Y:10 W:300 H:500\n" +
                           kEnd + kSaved);
}

// Both boxes with their sizes and labels; line feeds, quotation marks and
// backslashes of titles and labels are escaped as in a C string literal.
TEST_F(WindowInfo, BoxesAndEscapedTexts) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 10, 20, 200, 150), 0);
  ASSERT_EQ(ZEF_CreateImage(1, "say \"hi\" \\ bye", 0, 300, 320, 32, 100), 0);
  ZEF_OpenInputBox(400, 30, 3);
  ZEF_ResizeInputBox(90, 60);
  ZEF_SetInputBoxTitle(0, "Width");
  ZEF_SetInputBoxTitle(1, "a \"q\"");
  ZEF_OpenButtonBox(500, 300, 2, 2);
  ZEF_ResizeButtonBox(250, 80);
  ZEF_SetButtonBoxTitle(0, "two\nlines");
  ZEF_SetButtonBoxTitle(1, "C:\\dir\\");
  ZEF_SetButtonBoxTitle(2, "");
  ZEF_SetButtonBoxTitle(3, "\xE6\x97\xA5\xE6\x9C\xAC");
  ZpRect client = {0, 0, 0, 0};
  ZP_GetClientRect(zef_forms.button_box_window, &client);
  ASSERT_EQ(client.right, 250);
  ASSERT_EQ(client.bottom, 80);
  Result r = Info(0);
  EXPECT_EQ(r.source, std::string(kHead) +
                          "\t// [Image Window]\n"
                          "\tZEF_CreateImage(1,\"say \\\"hi\\\" \\\\ bye\",0,300,320,32,100);\n"
                          "\t// [Text Window]\n"
                          "\tZEF_OpenTextWindow(0,10,20,200,150);\n"
                          "\t// [Input Box]\n"
                          "\tZEF_OpenInputBox(400,30,3);\n"
                          "\tZEF_ResizeInputBox(90,60);\n"
                          "\tZEF_SetInputBoxTitle(0,\"Width\");\n"
                          "\tZEF_SetInputBoxTitle(1,\"a \\\"q\\\"\");\n"
                          "\tZEF_SetInputBoxTitle(2,\"Item 2\");\n"
                          "\t// [Button Box]\n"
                          "\tZEF_OpenButtonBox(500,300,2,2);\n"
                          "\tZEF_ResizeButtonBox(250,80);\n"
                          "\tZEF_SetButtonBoxTitle(0,\"two\\nlines\");\n"
                          "\tZEF_SetButtonBoxTitle(1,\"C:\\\\dir\\\\\");\n"
                          "\tZEF_SetButtonBoxTitle(2,\"\");\n"
                          "\tZEF_SetButtonBoxTitle(3,\"\xE6\x97\xA5\xE6\x9C\xAC\");\n" +
                          kLast);
  EXPECT_EQ(r.listing, std::string(kStars) + "[Image Window]\n 1 32 1  'say \"hi\" \\ bye' X:0 Y:300 W:320 H:32 ZM:100%\n" +
                           "[Text Window]\n 0 X:10 Y:20 W:200 H:150\n" +
                           "[Input Box]\n X:400 Y:30 ITEM:3 ISIZE:90 ESIZE:60\n" +
                           "[Button Box]\n X:500 Y:300 NX:2 NY:2 SIZE:250x80\n" + kEnd + kSaved);
}

// The composer's own setup: its console and its 2 x 11 panel at (0, 0) with
// the default button size, 22 title lines (empty labels included).
TEST_F(WindowInfo, ComposerPanel) {
  ZEF_ComposerSetup();
  std::string titles;
  for (int i = 0; i < ZEF_PANEL_BUTTONS; i++)
    titles += "\tZEF_SetButtonBoxTitle(" + std::to_string(i) + ",\"" + zef_panel_labels[i] + "\");\n";
  Result r = Info(0);
  EXPECT_EQ(r.source, std::string(kHead) + "\t// [Text Window]\n\tZEF_OpenTextWindow(0,672,0,152,469);\n" +
                          "\t// [Button Box]\n\tZEF_OpenButtonBox(0,0,2,11);\n\tZEF_ResizeButtonBox(208,334);\n" +
                          titles + kLast);
  EXPECT_NE(r.listing.find("[Button Box]\n X:0 Y:0 NX:2 NY:11 SIZE:208x334\n"), std::string::npos) << r.listing;
}

// The listing's pieces in their colours, and afterwards the window's colours
// and its whole colour stack as they were (here a full stack, which plain
// pushes and pops would wear down).
TEST_F(WindowInfo, ColoursOfTheListingAndOfTheWindowAfter) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 400, 200), 0);
  for (int i = 1; i <= 9; i++) ZEF_PushColor(0x100000 * i + 0x11, 0x000100 * i);
  TextColours before, after;
  ASSERT_TRUE(TextSaveColours(0, &before));
  Info(0);
  ASSERT_TRUE(TextSaveColours(0, &after));
  EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
  tw::Pixels p = tw::Backing(0);
  auto count = [&](int line, uint32_t c) { return p.CountColour(0, 16 * line, 400, 16, c); };
  EXPECT_GT(count(0, 0xFFFF00), 0);   // the yellow header
  EXPECT_GT(count(1, 0x00FF00), 0);   // the green section title
  EXPECT_GT(count(2, 0xFFFFFF), 0);   // the white entry
  EXPECT_EQ(count(2, 0xFFFF00), 0);
  EXPECT_GT(count(3, 0xFFFF00), 0);   // the yellow footer
  EXPECT_GT(count(4, 0x000080), 0);   // the confirmation on navy
  EXPECT_EQ(count(3, 0x000080), 0);
}

// A title too long for its line is cut at a whole character and never in an
// escape: the line fits its buffer, still ends with its arguments, and the
// literal is a prefix of the title.
TEST_F(WindowInfo, LongTitleCutAtAWholeCharacter) {
  struct {
    const char* name;
    std::string title;
  } cases[] = {
      {"quotation marks", std::string(600, '"')},
      {"three-byte characters", [] {
         std::string s;
         for (int i = 0; i < 300; i++) s += "\xE6\x97\xA5";
         return s;
       }()},
      {"backslashes after one letter", "x" + std::string(600, '\\')},
      {"four-byte characters after two letters", [] {
         std::string s = "ab";
         for (int i = 0; i < 200; i++) s += "\xF0\x9F\x98\x80";
         return s;
       }()},
  };
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 400, 200), 0);
  for (auto& c : cases) {
    ASSERT_EQ(ZEF_CreateImageFL(0, c.title.c_str(), 10, 20, 8, 8, 100), 0) << c.name;
    std::string source = Info(0).source;
    const std::string prefix = "\tZEF_CreateImageFL(0,\"", suffix = "\",10,20,8,8,100);\n";
    size_t at = source.find(prefix);
    ASSERT_NE(at, std::string::npos) << c.name;
    size_t end = source.find('\n', at);
    std::string line = source.substr(at, end + 1 - at);
    EXPECT_LE(line.size(), 511u) << c.name;
    EXPECT_GE(line.size(), 511u - 4) << c.name;  // cut where it had to be, not earlier
    ASSERT_EQ(line.compare(line.size() - suffix.size(), suffix.size(), suffix), 0) << c.name << line;
    std::string literal = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    std::string text;
    for (size_t i = 0; i < literal.size(); i++) {
      if (literal[i] == '\\') {
        ASSERT_LT(i + 1, literal.size()) << c.name << ": a lone backslash ends the literal";
        text += literal[++i];
      } else {
        ASSERT_NE(literal[i], '"') << c.name;
        text += literal[i];
      }
    }
    EXPECT_EQ(c.title.compare(0, text.size(), text), 0) << c.name;
    char16_t wide[1024];
    char back[2048];
    ZP_NarrowToWide(text.c_str(), wide, 1024);
    ZP_WideToNarrow(wide, back, sizeof back);
    EXPECT_EQ(std::string(back), text) << c.name << ": a character was split";
    ZEF_DestroyImage(0);
  }
}

// A source too long for its buffer keeps its whole lines in order up to the
// first that does not fit, and still ends with the ZEF_SetForeground line;
// the listing shows every window.
TEST_F(WindowInfo, SourceCutAtAWholeLine) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 400, 200), 0);
  const int kImages = 70;
  std::vector<std::string> lines;
  for (int k = 0; k < kImages; k++) {
    std::string title = std::to_string(k) + std::string(460, 'a' + k % 26);
    ASSERT_EQ(ZEF_CreateImageFL(k, title.c_str(), k, 2 * k, 4, 4, 100), 0) << k;
    lines.push_back("\tZEF_CreateImageFL(" + std::to_string(k) + ",\"" + title + "\"," + std::to_string(k) + "," +
                    std::to_string(2 * k) + ",4,4,100);\n");
  }
  Result r = Info(0);
  ASSERT_LE(r.source.size(), 29999u);
  std::string expected = std::string(kHead) + "\t// [Image Window]\n";
  size_t kept = 0;
  while (kept < lines.size() && expected.size() + lines[kept].size() + strlen(kLast) <= 29999)
    expected += lines[kept++];
  EXPECT_GT(kept, 50u);
  EXPECT_LT(kept, lines.size());
  EXPECT_EQ(r.source, expected + kLast);
  size_t listed = 0;
  for (size_t at = 0; (at = r.listing.find("ZM:100%\n", at)) != std::string::npos; at++) listed++;
  EXPECT_EQ(listed, (size_t)kImages);
  EXPECT_NE(r.listing.find(kSaved), std::string::npos);
}

// A clipboard that cannot be opened: the listing is printed, nothing is
// copied and nothing is said.
TEST_F(WindowInfo, ClipboardHeldElsewhere) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 400, 200), 0);
  ASSERT_TRUE(ZP_OpenClipboard());
  ZP_EmptyClipboard();
  ZP_SetClipboardData(ZP_CF_TEXT, "earlier", 8);
  ZP_CloseClipboard();
  std::atomic<int> phase{0};
  std::thread holder([&] {
    ZP_OpenClipboard();
    phase = 1;
    while (phase != 2) ZP_Sleep(1);
    ZP_CloseClipboard();
  });
  while (phase != 1) ZP_Sleep(1);
  BoxRecorder boxes;
  size_t before = Logged(0).size();
  ZEF_PrintWindowInfo(0);
  phase = 2;
  holder.join();
  std::string listing = Logged(0).substr(before);
  EXPECT_EQ(listing, std::string(kStars) + "[Text Window]\n 0 X:0 Y:0 W:400 H:200\n" + kEnd);
  EXPECT_EQ(ClipboardText(), "earlier");
  EXPECT_EQ(boxes.All(), "");
}

// The text window's menu item, its Ctrl+W and the main window's Ctrl+W: the
// listing goes into the window that received the command, which becomes
// current (the main window sends it to the current text window).
TEST_F(WindowInfo, CommandsThatReachIt) {
  ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 0, 400, 200), 0);
  ASSERT_EQ(ZEF_OpenTextWindow(2, 420, 0, 400, 200), 0);
  ZpWindow w2 = ZEF_TextTable[2].window;
  struct {
    const char* name;
    int current_before;
    std::function<void()> act;
  } cases[] = {
      {"menu item of window 2", 0,
       [&] {
         ZP_TestSetMenuHook(ChooseWindowInfo);
         ZP_TestClick(w2, 2, 20, 20, 0);
       }},
      {"Ctrl+W in window 2", 0, [&] { tw::PressCtrl(w2, 'W'); }},
      {"Ctrl+W in the main window", 2,
       [&] {
         ZP_TestSetModifiers(ZP_MOD_CONTROL);
         ZP_TestKey(zef_runtime.main_window, 'W', nullptr, ZP_MOD_CONTROL);
         WaitHandled();
         ZP_TestSetModifiers(0);
       }},
  };
  for (auto& c : cases) {
    ZEF_SelectTextWindow(c.current_before);
    size_t zero = Logged(0).size(), two = Logged(2).size();
    ClearClipboard();
    c.act();
    EXPECT_TRUE(PumpUntil([] { return !ClipboardText().empty(); })) << c.name;
    ZP_TestSetMenuHook(nullptr);
    EXPECT_EQ(Current(), 2) << c.name;
    EXPECT_EQ(Logged(0).size(), zero) << c.name;
    std::string listing = Logged(2).substr(two);
    EXPECT_EQ(listing.rfind(kStars, 0), 0u) << c.name << "\n" << listing;
    EXPECT_NE(listing.find(kSaved), std::string::npos) << c.name;
  }
}

// Every window ZEF_SetForeground can name, and names of nothing.
TEST_F(WindowInfo, SetForegroundNamesTheLibraryWindows) {
  ASSERT_EQ(ZEF_OpenTextWindow(2, 0, 0, 100, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(5, "five", 0, 0, 8, 8, 100), 0);
  ZEF_OpenInputBox(0, 0, 1);
  ZEF_OpenButtonBox(0, 0, 1, 1);
  struct {
    int name, result;
    ZpWindow window;
  } cases[] = {
      {ZEFMAINWINDOW, ZEF_OK, zef_runtime.main_window},
      {ZEFTEXTWINDOW + 2, ZEF_OK, ZEF_TextTable[2].window},
      {ZEFIMAGEWINDOW + 5, ZEF_OK, ZEF_ImageTable[5].window},
      {ZEFINPUTBOX, ZEF_OK, zef_forms.input_box_window},
      {ZEFBUTTONBOX, ZEF_OK, zef_forms.button_box_window},
      {ZEFTEXTWINDOW + 3, ZEF_NO_SUCH_WINDOW, 0},
      {ZEFTEXTWINDOW + 255, ZEF_NO_SUCH_WINDOW, 0},
      {ZEFIMAGEWINDOW, ZEF_NO_SUCH_WINDOW, 0},
      {0, ZEF_NO_SUCH_WINDOW, 0},
      {-1, ZEF_NO_SUCH_WINDOW, 0},
      {ZEFMAINWINDOW + 1, ZEF_NO_SUCH_WINDOW, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ZEF_SetForeground(c.name), c.result) << c.name;
    if (c.window) {
      EXPECT_TRUE(PumpUntil([&] { return ZP_GetForegroundWindow() == c.window; })) << c.name;
    }
  }
  ZEF_DestroyButtonBox();
  EXPECT_EQ(ZEF_SetForeground(ZEFBUTTONBOX), ZEF_NO_SUCH_WINDOW);
}

}  // namespace
