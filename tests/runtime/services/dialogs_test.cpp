// File dialogs and message boxes: the test hooks, the automatic answers of
// test processes, and real Qt file dialogs answered through the test seam
// while the calling thread keeps its windows served.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "svc_util.h"

namespace {

using svc::TempDir;

// The open filters of the image files, as the library passes them.
const ZpFileFilter kOpenFilters[] = {
    {u"All Files (*.*)", u"*.*"},
    {u"BMP (*.BMP;*.RLE;*.DIB)", u"*.BMP;*.RLE;*.DIB"},
    {u"JPEG (*.JPG;*.JPEG;*.JPE)", u"*.JPG;*.JPEG;*.JPE"},
    {u"CompuServe GIF (*.GIF)", u"*.GIF"},
    {u"PNG (*.PNG)", u"*.PNG"},
    {u"TIFF (*.TIF;*.TIFF)", u"*.TIF;*.TIFF"},
    {u"WMF (*.WMF)", u"*.WMF"},
    {u"EMF (*.EMF)", u"*.EMF"},
    {u"AVI (*.AVI )", u"*.AVI "},
};

void set_file(ZpFileDialog* d, const std::u16string& s) {
  std::memset(d->file, 0, sizeof d->file);
  std::memcpy(d->file, s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

ZpFileDialog open_dialog(int filter_index, const std::u16string& file) {
  ZpFileDialog d = {};
  d.save = false;
  d.title = u"Open picture";
  d.filters = kOpenFilters;
  d.filter_count = 9;
  d.filter_index = filter_index;
  d.initial_dir = nullptr;
  set_file(&d, file);
  d.flags = ZP_OFN_FILEMUSTEXIST | ZP_OFN_PATHMUSTEXIST | ZP_OFN_HIDEREADONLY;
  return d;
}

// Real dialogs: the automatic answer of test processes is switched off.
class RealDialog : public testing::Test {
 protected:
  void SetUp() override {
    const char* a = getenv("ZEFLIB_AUTOANSWER");
    saved_ = a ? a : "";
    had_ = a != nullptr;
    unsetenv("ZEFLIB_AUTOANSWER");
    ZP_TestSetFileDialogHook(nullptr);
  }
  void TearDown() override {
    if (had_) setenv("ZEFLIB_AUTOANSWER", saved_.c_str(), 1);
  }
  std::string saved_;
  bool had_ = false;
};

// A helper thread that answers the dialogs in turn (null = cancel), checking
// first that the dialog's caller still serves its window.
struct Answerer {
  std::vector<std::u16string> answers;
  std::vector<bool> cancel;
  ZpWindow window = 0;
  intptr_t echoed = 0;
  bool answered_all = true;
  bool left_open = false;            // the dialog did not close after the last answer
  int choose_filter = 0;             // filter the user picks first (0 = none)
  std::vector<std::u16string> prompts;  // "caption\ntext" of the prompts answered
  std::u16string names;              // what the first dialog listed
  int name_count = -2;
  ZpThread thread = nullptr;

  static int run(void* arg) {
    Answerer* a = static_cast<Answerer*>(arg);
    if (a->window) a->echoed = ZP_SendMessage(a->window, ZP_MSG_USER + 7, 20, 22);
    if (a->choose_filter && !ZP_TestChooseFileDialogFilter(a->choose_filter)) a->answered_all = false;
    for (size_t i = 0; i < a->answers.size(); i++) {
      if (i == 0) {
        // The folder is read in the background: wait until the listing settles.
        static char16_t buf[4096];
        int last = -1;
        for (int k = 0; k < 200; k++) {
          int n = ZP_TestFileDialogNames(buf, 4096);
          if (n >= 0 && n == last && n > 0) break;
          last = n;
          ZP_Sleep(20);
        }
        a->name_count = ZP_TestFileDialogNames(buf, 4096);
        a->names = buf;
      }
      const std::u16string& ans = a->answers[i];
      if (!ans.empty() && ans[0] == u'\x01') {  // a prompt of the dialog: "\x01yes", "\x01no", "\x01ok"
        static char16_t seen[512];
        if (ZP_TestAnswerMessageBox(seen, 512, ans != u"\x01no") < 0) a->answered_all = false;
        a->prompts.push_back(seen);
      } else if (!ZP_TestAnswerFileDialog(a->cancel[i] ? nullptr : ans.c_str())) {
        a->answered_all = false;
      }
      ZP_TestSyncGui();  // the dialog has acted on the key before the next answer
    }
    // A dialog still open after the last answer ignored it: close it, so the
    // test fails instead of hanging.
    static char16_t none[8];
    for (int k = 0; k < 100 && ZP_TestFileDialogNames(none, 8) >= 0; k++) ZP_Sleep(20);
    if (ZP_TestFileDialogNames(none, 8) >= 0) {
      a->left_open = true;
      ZP_TestAnswerFileDialog(nullptr);
    }
    return 0;
  }
  void start() { thread = ZP_CreateThread(run, this); }
  void finish() {
    PumpUntil([&] { return !ZP_ThreadIsRunning(thread); }, 15000);
    ZP_CloseThread(thread);
  }
};

intptr_t EchoProc(ZpWindow w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  if (msg == ZP_MSG_USER + 7) return (intptr_t)(wp + lp * 100);
  if (msg == ZP_MSG_USER + 8) {
    ZP_DestroyWindow(w);
    return 0;
  }
  return ZP_DefWindowProc(w, msg, wp, lp);
}

ZpFileDialog g_seen;
std::u16string g_seen_title, g_seen_dir, g_seen_file, g_seen_desc0, g_seen_pat8;
bool g_hook_choose = false;

bool RecordingHook(ZpFileDialog* d) {
  g_seen = *d;
  g_seen_title = d->title ? d->title : u"<null>";
  g_seen_dir = d->initial_dir ? d->initial_dir : u"<null>";
  g_seen_file = d->file;
  g_seen_desc0 = d->filters ? d->filters[0].description : u"";
  g_seen_pat8 = d->filters && d->filter_count > 8 ? d->filters[8].pattern : u"";
  if (!g_hook_choose) return false;
  set_file(d, u"/chosen/by/hook.png");
  d->filter_index = 5;
  return true;
}

std::u16string g_box_text, g_box_caption;
uint32_t g_box_flags = 0;
int BoxHook(const char16_t* text, const char16_t* caption, uint32_t flags) {
  g_box_text = text;
  g_box_caption = caption;
  g_box_flags = flags;
  return 77;
}

}  // namespace

TEST(FileDialogHook, SeesTheRequestAndMayChoose) {
  ZP_TestSetFileDialogHook(RecordingHook);
  for (bool choose : {false, true}) {
    SCOPED_TRACE(choose ? "chooses" : "cancels");
    g_hook_choose = choose;
    ZpFileDialog d = open_dialog(9, u"*.AVI");
    d.initial_dir = u"/some/dir";
    bool r = ZP_RunFileDialog(&d);
    EXPECT_EQ(r, choose);
    EXPECT_FALSE(g_seen.save);
    EXPECT_EQ(g_seen_title, u"Open picture");
    EXPECT_EQ(g_seen_dir, u"/some/dir");
    EXPECT_EQ(g_seen_file, u"*.AVI");
    EXPECT_EQ(g_seen.filter_count, 9);
    EXPECT_EQ(g_seen.filter_index, 9);
    EXPECT_EQ(g_seen_desc0, u"All Files (*.*)");
    EXPECT_EQ(g_seen_pat8, u"*.AVI ");
    EXPECT_EQ(g_seen.flags, (uint32_t)(ZP_OFN_FILEMUSTEXIST | ZP_OFN_PATHMUSTEXIST | ZP_OFN_HIDEREADONLY));
    EXPECT_EQ(std::u16string(d.file), choose ? u"/chosen/by/hook.png" : u"*.AVI");
    EXPECT_EQ(d.filter_index, choose ? 5 : 9);
  }
  ZP_TestSetFileDialogHook(nullptr);
}

// Test processes (ZEFLIB_AUTOANSWER=1) cancel dialogs and print message boxes.
TEST(AutoAnswer, DialogsCancelAndBoxesPrintOneLine) {
  setenv("ZEFLIB_AUTOANSWER", "1", 1);
  ZpFileDialog d = open_dialog(2, u"*.BMP;*.RLE;*.DIB");
  EXPECT_FALSE(ZP_RunFileDialog(&d));
  EXPECT_EQ(std::u16string(d.file), u"*.BMP;*.RLE;*.DIB");
  EXPECT_EQ(d.filter_index, 2);

  int r1 = 0, r2 = 0;
  std::string err = zt::CaptureStderr([&] {
    r1 = ZP_MessageBox(0, u"No enough memory for copy", u"Pause", ZP_MB_OK);
    r2 = ZP_MessageBox(0, u"two\nlines \u00fc", u"Caption", ZP_MB_ICONERROR);
  });
  EXPECT_EQ(r1, (int)ZP_IDOK);
  EXPECT_EQ(r2, (int)ZP_IDOK);
  EXPECT_EQ(err, "Pause: No enough memory for copy\nCaption: two lines \xc3\xbc\n");
}

TEST(MessageBoxHook, GetsTheBoxAndAnswers) {
  ZP_TestSetMessageBoxHook(BoxHook);
  EXPECT_EQ(ZP_MessageBox(0, u"text", u"cap", ZP_MB_ICONERROR), 77);
  ZP_TestSetMessageBoxHook(nullptr);
  EXPECT_EQ(g_box_text, u"text");
  EXPECT_EQ(g_box_caption, u"cap");
  EXPECT_EQ(g_box_flags, (uint32_t)ZP_MB_ICONERROR);
}

// A real open dialog on the offscreen screen: it starts in the given folder
// with the AVI filter, lists .avi files whatever their case, the typed full path
// is chosen, and the calling thread keeps serving its window meanwhile.
TEST_F(RealDialog, OpenDialogChoosesTheTypedPath) {
  TempDir dir;
  for (const char* f : {"a.avi", "B.AVI", "c.Avi", "d.txt", "e.png", "f.AVI.txt"})
    ASSERT_TRUE(svc::write_file(dir.file(f), {'x'}));
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
  ZP_RegisterClass(u"svc_echo", EchoProc, 0, 0);
  ZpWindow w = ZP_CreateWindow(0, u"svc_echo", u"echo", 0, 0, 0, 50, 50, 0, 0, nullptr);
  ASSERT_NE(w, 0u);

  std::u16string folder = svc::wide(dir.path);
  ZpFileDialog d = open_dialog(9, u"*.AVI");
  d.initial_dir = folder.c_str();
  Answerer a;
  a.window = w;
  a.answers = {svc::wide(dir.file("B.AVI"))};
  a.cancel = {false};
  a.start();
  bool chosen = ZP_RunFileDialog(&d);
  a.finish();
  ZP_DestroyWindow(w);
  EXPECT_TRUE(a.answered_all);
  EXPECT_FALSE(a.left_open);
  EXPECT_EQ(a.echoed, 20 + 2200);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(svc::narrow(d.file), dir.file("B.AVI"));
  EXPECT_EQ(d.filter_index, 9);
  EXPECT_EQ(a.name_count, 4);
  EXPECT_EQ(a.names, u"B.AVI\na.avi\nc.Avi\nsub");
}

// The user picks another filter: the listing follows it and the dialog
// reports the filter in force when it closed.
TEST_F(RealDialog, PickedFilterIsReported) {
  TempDir dir;
  for (const char* f : {"a.avi", "x.png", "Y.PNG", "z.jpeg", "w.tif"}) ASSERT_TRUE(svc::write_file(dir.file(f), {'x'}));
  std::u16string folder = svc::wide(dir.path);
  struct Case { int pick; const char16_t* names; const char* answer; };
  const Case cases[] = {{5, u"Y.PNG\nx.png", "x.png"}, {3, u"z.jpeg", "z.jpeg"}, {1, u"Y.PNG\na.avi\nw.tif\nx.png\nz.jpeg", "w.tif"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pick);
    ZpFileDialog d = open_dialog(9, u"*.AVI");
    d.initial_dir = folder.c_str();
    Answerer a;
    a.choose_filter = c.pick;
    a.answers = {svc::wide(dir.file(c.answer))};
    a.cancel = {false};
    a.start();
    bool chosen = ZP_RunFileDialog(&d);
    a.finish();
    EXPECT_TRUE(a.answered_all);
    EXPECT_FALSE(a.left_open);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(a.names, c.names);
    EXPECT_EQ(svc::narrow(d.file), dir.file(c.answer));
    EXPECT_EQ(d.filter_index, c.pick);
  }
}

// A pattern typed into the file-name field lists what it matches, in either
// case, and chooses nothing; a file typed afterwards is chosen.
TEST_F(RealDialog, TypedPatternFiltersTheListing) {
  TempDir dir;
  for (const char* f : {"a.avi", "x.png", "Y.PNG", "z.jpeg"}) ASSERT_TRUE(svc::write_file(dir.file(f), {'x'}));
  std::u16string folder = svc::wide(dir.path);
  ZpFileDialog d = open_dialog(9, u"*.AVI");
  d.initial_dir = folder.c_str();
  struct Lister {
    std::u16string dir;
    std::u16string before, after;
    bool answered = true;
    static int run(void* arg) {
      Lister* l = static_cast<Lister*>(arg);
      static char16_t buf[1024];
      for (int k = 0; k < 200 && ZP_TestFileDialogNames(buf, 1024) <= 0; k++) ZP_Sleep(20);
      l->before = buf;
      if (!ZP_TestAnswerFileDialog(u"*.png; *.JPEG")) l->answered = false;
      for (int k = 0; k < 200; k++) {
        ZP_Sleep(20);
        if (ZP_TestFileDialogNames(buf, 1024) == 3) break;
      }
      l->after = buf;
      if (!ZP_TestAnswerFileDialog((l->dir + u"/Y.PNG").c_str())) l->answered = false;
      return 0;
    }
  };
  Lister l;
  l.dir = folder;
  ZpThread t = ZP_CreateThread(Lister::run, &l);
  bool chosen = ZP_RunFileDialog(&d);
  PumpUntil([&] { return !ZP_ThreadIsRunning(t); }, 15000);
  ZP_CloseThread(t);
  EXPECT_TRUE(l.answered);
  EXPECT_EQ(l.before, u"a.avi");
  EXPECT_EQ(l.after, u"Y.PNG\nx.png\nz.jpeg");
  EXPECT_TRUE(chosen);
  EXPECT_EQ(svc::narrow(d.file), dir.file("Y.PNG"));
  EXPECT_EQ(d.filter_index, 9);
}

TEST_F(RealDialog, CancelLeavesTheRequestAlone) {
  ZpFileDialog d = open_dialog(5, u"*.PNG");
  Answerer a;
  a.answers = {u""};
  a.cancel = {true};
  a.start();
  EXPECT_FALSE(ZP_RunFileDialog(&d));
  a.finish();
  EXPECT_TRUE(a.answered_all);
  EXPECT_EQ(std::u16string(d.file), u"*.PNG");
  EXPECT_EQ(d.filter_index, 5);
}

// Save dialogs: a name in a folder that does not exist is refused while the
// dialog stays open; replacing an existing file is asked when wanted (No keeps
// the dialog open, Yes takes the file) and not asked otherwise; a path longer
// than the request can hold is a failure, not a cut name.
TEST_F(RealDialog, SaveDialogChecksTheName) {
  TempDir dir;
  ASSERT_TRUE(svc::write_file(dir.file("there.bmp"), {'x'}));
  std::u16string folder = svc::wide(dir.path);
  // A folder deep enough that a file in it has more than 259 units of path.
  std::string deep = dir.path;
  for (int i = 0; i < 3; i++) {
    deep += "/" + std::string(90, (char)('k' + i));
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
  }
  const uint32_t ask = ZP_OFN_PATHMUSTEXIST | ZP_OFN_OVERWRITEPROMPT;
  const std::string replace = "Save as\n" + dir.file("there.bmp") + " already exists.\nDo you want to replace it?";
  struct Case {
    const char* what; uint32_t flags; std::vector<std::string> steps; bool chosen; std::string want;
    std::vector<std::string> prompts;
  };
  const Case cases[] = {
      {"new name", ask, {dir.file("new.bmp")}, true, dir.file("new.bmp"), {}},
      {"missing folder, then good", ask, {dir.file("nope/x.bmp"), "\x01ok", dir.file("ok.bmp")}, true,
       dir.file("ok.bmp"), {"Save as\n" + dir.file("nope/x.bmp") + "\nThe folder does not exist."}},
      {"existing file, replace refused, new name", ask, {dir.file("there.bmp"), "\x01no", dir.file("other.bmp")},
       true, dir.file("other.bmp"), {replace}},
      {"existing file, replace agreed", ask, {dir.file("there.bmp"), "\x01yes"}, true, dir.file("there.bmp"), {replace}},
      {"existing file, no prompt wanted", ZP_OFN_PATHMUSTEXIST, {dir.file("there.bmp")}, true, dir.file("there.bmp"), {}},
      {"path too long for the request", 0, {deep + "/long.bmp"}, false, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZpFileDialog d = {};
    d.save = true;
    d.title = u"Save as";
    d.filters = kOpenFilters;
    d.filter_count = 6;
    d.filter_index = 2;
    d.initial_dir = folder.c_str();
    set_file(&d, u"noname");
    d.flags = c.flags;
    Answerer a;
    for (const std::string& t : c.steps) {
      a.answers.push_back(t[0] == '\x01' ? std::u16string(1, u'\x01') + svc::wide(t.substr(1)) : svc::wide(t));
      a.cancel.push_back(false);
    }
    a.start();
    bool chosen = ZP_RunFileDialog(&d);
    a.finish();
    EXPECT_TRUE(a.answered_all);
    EXPECT_FALSE(a.left_open);
    EXPECT_EQ(chosen, c.chosen);
    if (c.chosen) {
      EXPECT_EQ(svc::narrow(d.file), c.want);
      EXPECT_EQ(d.filter_index, 2);
    } else {
      EXPECT_EQ(std::u16string(d.file), u"noname");
    }
    ASSERT_EQ(a.prompts.size(), c.prompts.size());
    for (size_t i = 0; i < c.prompts.size(); i++) EXPECT_EQ(svc::narrow(a.prompts[i].c_str()), c.prompts[i]);
  }
}

// An open dialog that wants an existing file says so for a missing one and
// stays open.
TEST_F(RealDialog, OpenDialogRefusesAMissingFile) {
  TempDir dir;
  ASSERT_TRUE(svc::write_file(dir.file("here.png"), {'x'}));
  std::u16string folder = svc::wide(dir.path);
  ZpFileDialog d = open_dialog(5, u"*.PNG");
  d.initial_dir = folder.c_str();
  Answerer a;
  a.answers = {svc::wide(dir.file("gone.png")), u"\x01ok", svc::wide(dir.file("here.png"))};
  a.cancel = {false, false, false};
  a.start();
  bool chosen = ZP_RunFileDialog(&d);
  a.finish();
  EXPECT_TRUE(a.answered_all);
  EXPECT_FALSE(a.left_open);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(svc::narrow(d.file), dir.file("here.png"));
  ASSERT_EQ(a.prompts.size(), 1u);
  EXPECT_EQ(svc::narrow(a.prompts[0].c_str()),
            "Open picture\n" + dir.file("gone.png") + "\nFile not found.\nCheck the file name and try again.");
}

// Real message boxes: caption, text and icon as asked, OK ends the wait, and
// the caller's window is served while the box is up (with and without owner).
TEST_F(RealDialog, MessageBoxShowsAndWaitsForOk) {
  ZP_RegisterClass(u"svc_echo", EchoProc, 0, 0);
  ZpWindow w = ZP_CreateWindow(0, u"svc_echo", u"owner", ZP_WS_VISIBLE | ZP_WS_CAPTION, 10, 10, 200, 100, 0, 0,
                               nullptr);
  ASSERT_NE(w, 0u);
  struct Case { const char* what; ZpWindow owner; uint32_t flags; int icon; };
  const Case cases[] = {{"plain", 0, ZP_MB_OK, 0}, {"error icon", 0, ZP_MB_ICONERROR, (int)ZP_MB_ICONERROR},
                        {"with owner", w, ZP_MB_OK, 0}};
  struct Box {
    ZpWindow window;
    intptr_t echoed = 0;
    int icon = -2;
    char16_t seen[256] = {};
    static int run(void* arg) {
      Box* b = static_cast<Box*>(arg);
      b->echoed = ZP_SendMessage(b->window, ZP_MSG_USER + 7, 1, 2);
      b->icon = ZP_TestAnswerMessageBox(b->seen, 256);
      return 0;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Box b;
    b.window = w;
    ZpThread t = ZP_CreateThread(Box::run, &b);
    int r = ZP_MessageBox(c.owner, u"No enough memory for copy", u"Pause", c.flags);
    PumpUntil([&] { return !ZP_ThreadIsRunning(t); }, 10000);
    ZP_CloseThread(t);
    EXPECT_EQ(r, (int)ZP_IDOK);
    EXPECT_EQ(b.echoed, 201);
    EXPECT_EQ(b.icon, c.icon);
    EXPECT_EQ(std::u16string(b.seen), u"Pause\nNo enough memory for copy");
  }
  ZP_DestroyWindow(w);
}

// The owner of an open box is destroyed by its own procedure: the box goes
// with it and the wait ends.
TEST_F(RealDialog, MessageBoxEndsWithItsOwner) {
  ZP_RegisterClass(u"svc_echo", EchoProc, 0, 0);
  ZpWindow w = ZP_CreateWindow(0, u"svc_echo", u"owner", ZP_WS_VISIBLE | ZP_WS_CAPTION, 10, 10, 200, 100, 0, 0,
                               nullptr);
  ASSERT_NE(w, 0u);
  struct Killer {
    ZpWindow window;
    std::atomic<bool> returned{false};
    bool had_to_answer = false;
    static int run(void* arg) {
      Killer* k = static_cast<Killer*>(arg);
      ZP_SendMessage(k->window, ZP_MSG_USER + 7, 0, 0);  // the caller pumps: the box is on its way
      ZP_TestSyncGui();                                  // and now on screen
      ZP_PostMessage(k->window, ZP_MSG_USER + 8, 0, 0);
      for (int i = 0; i < 1000 && !k->returned; i++) ZP_Sleep(10);
      if (!k->returned) {
        // The box outlived its owner: answer it, so the test fails instead of hanging.
        static char16_t seen[64];
        k->had_to_answer = ZP_TestAnswerMessageBox(seen, 64) >= 0;
      }
      return 0;
    }
  };
  Killer k;
  k.window = w;
  ZpThread t = ZP_CreateThread(Killer::run, &k);
  int r = ZP_MessageBox(w, u"owner goes", u"Pause", ZP_MB_OK);
  k.returned = true;
  PumpUntil([&] { return !ZP_ThreadIsRunning(t); }, 20000);
  ZP_CloseThread(t);
  EXPECT_EQ(r, (int)ZP_IDOK);
  EXPECT_FALSE(ZP_IsWindow(w));
  EXPECT_FALSE(k.had_to_answer) << "the box outlived its owner until it was answered";
}
