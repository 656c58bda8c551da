// The processing menu: its structure for both depths, how Ctrl+right click,
// the middle button and Ctrl+R reach it, and every command it dispatches,
// worked end to end with real clicks.
#include "../textwin/tw_util.h"
#include "tools_util.h"

using namespace tl;

namespace {

// Exercises the processing menu on real image windows, from the opening click to the finished
// pixels. One test flattens the recorded menu into text lines and compares them with a full list
// for each depth. The command tests hand Choose a slot, a command id and the clicks its pick
// needs, then check pixels, the current slot and often the grabbed window content. The colour
// dialog is replaced by hooks that leave what they were offered in file-level variables. Several
// tests create a second image last, because creation makes it current and so shows which commands
// move that selection.
ZpMenuView& g_menu = iw::menu_seen;
using iw::Narrow;

// The menu as lines "position: text id" (submenus indented), to compare as a whole.
std::vector<std::string> Lines(const ZpMenuView& v, int first, int count, const std::string& indent = "") {
  // Handles one menu level and calls itself for submenus. All levels share the flat v.items array:
  // first is where a level begins, while i is the position inside it, so the printed numbers start
  // at 0 again in each submenu.
  std::vector<std::string> out;
  for (int i = 0; i < count; i++) {
    const ZpMenuItemView& it = v.items[first + i];
    char line[320];
    // Nonzero flags on a plain item add a suffix that no expected line contains, so a flagged item
    // fails the comparison.
    if (it.separator)
      snprintf(line, sizeof line, "%s%d: -", indent.c_str(), i);
    else if (it.submenu)
      snprintf(line, sizeof line, "%s%d: %s >", indent.c_str(), i, Narrow(it.text).c_str());
    else
      snprintf(line, sizeof line, "%s%d: %s %u%s", indent.c_str(), i, Narrow(it.text).c_str(), it.id,
               it.flags ? " flagged" : "");
    out.push_back(line);
    if (it.submenu) {
      // Children follow their parent directly, two spaces deeper: the first item of the submenu at
      // position 8 comes out as "  0: Change 1031".
      std::vector<std::string> sub = Lines(v, it.sub_first, it.sub_count, indent + "  ");
      out.insert(out.end(), sub.begin(), sub.end());
    }
  }
  return out;
}

TEST_F(Menu, StructureForBothDepths) {
  // Builds the complete list for one depth. Only the Information submenu depends on it, with two
  // entries for 8 bits and seven for 32.
  auto expected = [](bool depth8) {
    std::vector<std::string> info8 = {"    0: Pixel 1015", "    1: Line(Lumi) 1070"};
    std::vector<std::string> info32 = {"    0: Pixel 1015",      "    1: Line(RGB) 1016", "    2: Line(HSV) 1017",
                                       "    3: Line(YCrCb) 1018", "    4: Line(CrCb) 1021", "    5: -",
                                       "    6: Area(CrCb) 1022"};
    std::vector<std::string> m = {
        "0: Process... >",      "  0: Invert 1058",      "  1: -",                  "  2: R. Rotate 1061",
        "  3: L. Rotate 1062",  "  4: -",                "  5: Horz. Flip 1059",    "  6: Vert. Flip 1060",
        "  7: -",               "  8: Size 50.0% 1063",  "  9: Size 70.7% 1064",    "  10: Size 141.4% 1065",
        "  11: Size 200.0% 1066", "1: -",                "2: Information... >"};
    // The info lines carry four spaces but Lines indents a first-level submenu by two, so the
    // first two characters are dropped.
    for (const std::string& s : depth8 ? info8 : info32) m.push_back(s.substr(2));
    std::vector<std::string> rest = {
        "3: -",          "4: Test Pattern... >", "  0: RGB 1053",    "  1: HSV 1054",          "  2: YCrCb 1055",
        "  3: Yuv 1067", "  4: YIQ 1068",        "  5: Grey 1071",   "5: -",                   "6: Clipping\tCtrl+R 1019",
        "7: -",          "8: Color... >",        "  0: Change 1031", "  1: Pick 1052",         "9: Draw Line... >",
        "  0: Normal 1032", "  1: Horz. 1034",   "  2: Vert. 1035",  "10: Draw Box... >",      "  0: Normal 1036",
        "  1: Fill 1037", "  2: Fill XOR 1038",  "11: Draw Circle... >", "  0: Normal 1039", "  1: Fill 1040",
        "  2: Fill XOR 1041", "12: TrueType... >", "  0: Draw 1048", "  1: Font Change 1049", "13: Draw Text 1042",
        "14: Paint 1043"};
    m.insert(m.end(), rest.begin(), rest.end());
    return m;
  };
  ASSERT_EQ(ZEF_CreateImage(1, "colour", 0, 0, 40, 30, 100), 0);
  ASSERT_EQ(ZEF_CreateImage8(2, "grey", 100, 0, 40, 30, 100), 0);
  struct Case { int slot; int button; uint32_t mods; bool depth8; };
  // Slot 1 is the 32-bit image and slot 2 the 8-bit one; both ways of opening must give the same
  // lines for the same image.
  const Case cases[] = {{1, 2, ZP_MOD_CONTROL, false}, {2, 2, ZP_MOD_CONTROL, true}, {1, 3, 0, false},
                        {2, 3, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " button " << c.button);
    ASSERT_TRUE(Open(c.slot, c.button, c.mods));
    EXPECT_EQ(g_menu.owner, Slot(c.slot).window);
    EXPECT_EQ(g_menu.top_count, 15);
    EXPECT_EQ(Lines(g_menu, 0, g_menu.top_count), expected(c.depth8));
  }
  // A plain right click still opens the file, edit and zoom menu.
  ASSERT_TRUE(Open(1, 2, 0));
  EXPECT_EQ(Narrow(g_menu.items[0].text), "Cut\tCtrl+X");
}

TEST_F(Menu, InvertInAWindowThatIsNotCurrent) {
  ASSERT_EQ(ZEF_CreateImage(1, "one", 0, 0, 120, 90, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(2, "two", 300, 0, 120, 90, 100), 0);
  ASSERT_EQ(ZEF_CurrentImage, 2);
  // The command goes to slot 1 while slot 2 is current. A new image is black, so inverting turns 0
  // into 0xFFFFFF there, and slot 2 has to stay both black and current.
  Choose(1, IDM_INVERT);
  EXPECT_EQ(Px32(1, 3, 3), 0xFFFFFFu);
  EXPECT_EQ(Px32(2, 3, 3), 0u);
  EXPECT_EQ(ZEF_CurrentImage, 2);
  // The window shows it.
  std::vector<uint32_t> px(120 * 90);
  // Painting happens through messages, so the grab is repeated while they are pumped. Pixel (3,3)
  // sits at 3 * 120 + 3 = 363 in the row-major copy, and the mask drops the byte that is not
  // colour.
  EXPECT_TRUE(PumpUntil([&] {
    return ZP_TestGrabClient(Slot(1).window, px.data(), 120, 90) && (px[3 * 120 + 3] & 0xFFFFFF) == 0xFFFFFF;
  }));
}

TEST_F(Menu, DrawingCommandsDrawThePickedShapeAndMakeTheWindowCurrent) {
  struct Case {
    const char* name;
    uint32_t id;
    std::vector<Step> steps;
    std::vector<std::pair<int, int>> white, black;  // pixels that must (not) be drawn
  };
  // White is drawn on black, so the inverted shapes come out white too. The line from (2,2) to
  // (10,6) falls 4 over 8 columns and therefore passes (6,4). The first box is clicked from its
  // lower right corner, yet must still reach (4,15). The circles have centre (15,12) and radius 20
  // - 15 = 5, which puts (10,12) on the outline and (21,12) outside. Paint starts at (3,3) and
  // must reach opposite corners of the black image.
  const Case cases[] = {
      {"line", IDM_LINE_NORMAL, {Click(2, 2), Click(10, 6)}, {{2, 2}, {10, 6}, {6, 4}}, {{2, 6}}},
      {"row", IDM_LINE_HORZ, {Click(5, 7)}, {{0, 7}, {119, 7}}, {{5, 8}}},
      {"column", IDM_LINE_VERT, {Click(9, 3)}, {{9, 0}, {9, 89}}, {{8, 3}}},
      {"box", IDM_BOX_NORMAL, {Click(20, 15), Click(4, 3)}, {{4, 3}, {20, 15}, {4, 15}}, {{10, 10}}},
      {"filled box", IDM_BOX_FILL, {Click(4, 3), Click(20, 15)}, {{10, 10}, {4, 3}}, {{21, 15}}},
      {"inverted box", IDM_BOX_XOR, {Click(4, 3), Click(20, 15)}, {{10, 10}}, {{3, 3}}},
      {"circle", IDM_CIRCLE_NORMAL, {Click(15, 12), Click(20, 12)}, {{20, 12}, {10, 12}}, {{15, 12}}},
      {"disc", IDM_CIRCLE_FILL, {Click(15, 12), Click(20, 12)}, {{20, 12}, {15, 12}}, {{21, 12}}},
      {"inverted disc", IDM_CIRCLE_XOR, {Click(15, 12), Click(20, 12)}, {{20, 12}, {15, 12}}, {{21, 12}}},
      {"paint", IDM_PAINT, {Click(3, 3)}, {{0, 0}, {119, 89}}, {}},
      {"cancelled", IDM_BOX_FILL, {Right()}, {}, {{0, 0}, {10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ZEF_CreateImage(1, "draw", 0, 0, 120, 90, 100), 0);
    // Created second, so slot 2 is current until the command runs.
    ASSERT_EQ(ZEF_CreateImage(2, "other", 300, 0, 120, 90, 100), 0);
    Choose(1, c.id, c.steps);
    // Unlike Invert, these commands leave their window current, even when the pick was cancelled.
    EXPECT_EQ(ZEF_CurrentImage, 1);
    for (auto& p : c.white) EXPECT_EQ(Px32(1, p.first, p.second), 0xFFFFFFu) << p.first << "," << p.second;
    for (auto& p : c.black) EXPECT_EQ(Px32(1, p.first, p.second), 0u) << p.first << "," << p.second;
    // What was drawn reaches the screen.
    if (!c.white.empty()) {
      // One drawn pixel is enough to show that the window was repainted; the cancelled case has
      // none, hence the guard.
      auto p = c.white[0];
      std::vector<uint32_t> px(120 * 90);
      EXPECT_TRUE(PumpUntil([&] {
        return ZP_TestGrabClient(Slot(1).window, px.data(), 120, 90) && (px[p.second * 120 + p.first] & 0xFFFFFF) == 0xFFFFFF;
      }));
    }
    EXPECT_TRUE(Changed(2).empty());
    ZEF_ResetImages();
  }
}

TEST_F(Menu, CtrlRRunsClipping) {
  ASSERT_EQ(ZEF_CreateImage(3, "source", 0, 0, 160, 120, 100), 0);
  Pattern(3);
  Driver driver;
  // The clicks must come from the driver's thread, because Clipping waits for them while this
  // thread pumps messages.
  driver.Start(3, {Click(4, 5), Click(8, 9)});
  ZP_TestKey(Slot(3).window, 'R', u"\x12", ZP_MOD_CONTROL);
  EXPECT_TRUE(PumpUntil([] { return ZEF_ImageLive(0); }, 15000));
  driver.Join();
  EXPECT_EQ(driver.failure, "");
  ASSERT_TRUE(ZEF_ImageLive(0));
  EXPECT_STREQ(Slot(0).title, "(4,5)-(8,9)");
  // Both corners belong to the clip, so its pixel (4,4) is source pixel (4 + 4, 5 + 4) = (8,9).
  EXPECT_EQ(Px32(0, 0, 0), Px32(3, 4, 5));
  EXPECT_EQ(Px32(0, 4, 4), Px32(3, 8, 9));
}

TEST_F(Menu, PatternsPaintTheWholeImage) {
  struct Case { uint32_t id; int bits; };
  const Case cases[] = {{IDM_PATTERN_RGB, 32}, {IDM_PATTERN_HSV, 32}, {IDM_PATTERN_YCRCB, 32}, {IDM_PATTERN_YUV, 32},
                        {IDM_PATTERN_YIQ, 32}, {IDM_PATTERN_GREY, 32}, {IDM_PATTERN_GREY, 8}, {IDM_PATTERN_RGB, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << ", " << c.bits << " bits");
    ASSERT_EQ(ZEF_CreateImageEx(100, 1, "pattern", 0, 0, 120, 90, c.bits), 0);
    ASSERT_EQ(ZEF_CreateImage(2, "current", 300, 0, 120, 90, 100), 0);
    Choose(1, c.id);
    EXPECT_EQ(ZEF_CurrentImage, 1);
    // Half of the area, 5400 pixels, is the threshold because a pattern may contain black of its
    // own.
    EXPECT_GT(Changed(1).size(), 120u * 90u / 2);
    // Shown without any further call.
    std::vector<uint32_t> px(120 * 90);
    uint32_t want = c.bits == 32 ? Px32(1, 119, 0) : 0;
    if (c.bits == 8) {
      uint32_t table[256];
      ASSERT_EQ(ZEF_GetPalette(table), 0);
      // The window shows colours, not indices, so the stored byte goes through the colour table.
      // For the RGB pattern the byte at (119,0) is 255 - 255 * 119 / 210 = 111.
      want = table[Px8(1, 119, 0)];
    }
    EXPECT_TRUE(PumpUntil([&] {
      return ZP_TestGrabClient(Slot(1).window, px.data(), 120, 90) && (px[119] & 0xFFFFFF) == (want & 0xFFFFFF);
    }));
    ZEF_ResetImages();
  }
}

TEST_F(Menu, IdsWithoutItemsDoNothing) {
  ASSERT_EQ(ZEF_CreateImage(1, "idle", 0, 0, 16, 16, 100), 0);
  ASSERT_EQ(ZEF_CreateImage8(2, "grey", 100, 0, 16, 16, 100), 0);
  ASSERT_EQ(ZEF_CreateImage(3, "current", 200, 0, 16, 16, 100), 0);
  Pattern(1);
  std::vector<uint8_t> one = Snapshot(1), two = Snapshot(2);
  // These ids fall into gaps of the menu, such as 1033 between 1032 and 1034, or lie beyond its
  // last id, 1071.
  const uint32_t unknown[] = {1020, 1033, 1050, 1051, 1056, 1057, 1069, 1072, 9999};
  for (uint32_t id : unknown)
    for (int slot : {1, 2}) {
      // Posted straight to the window, since no menu item could send such an id.
      ZP_PostMessage(Slot(slot).window, ZP_MSG_COMMAND, id, 0);
      WaitHandled();
    }
  EXPECT_TRUE(Snapshot(1) == one);
  EXPECT_TRUE(Snapshot(2) == two);
  EXPECT_EQ(zef_pick.active, 0);
  EXPECT_EQ(zef_color, 0xFFFFFF);
  // Slots 1 to 3 are in use here; a command that made a new image in a later slot would show up.
  for (int i = 4; i < 256; i++) EXPECT_FALSE(ZEF_ImageLive(i));
  EXPECT_EQ(ZEF_CurrentImage, 3);
}

TEST_F(Menu, PixelPrintsEveryColourModel) {
  struct Case { int bits; uint32_t value; const char* text; };
  // 0xFF8000 splits into 255, 128 and 0. Its hue is 60 * 128 / 255, cut to 30, and its luminance
  // is about 0.299 * 255 + 0.587 * 128 = 151. The 8-bit value 0xC8 is printed as 200.
  const Case cases[] = {
      {32, 0xFF8000,
       "(X,Y)=(3,4)\n(R,G,B)=(255,128,0)\n(H,S,V)=(30,255,255)\n(Y,Cr,Cb)=(151,74,-84)\n"
       "(Y,u,v)=(151,-73,91)\n(Y,I,Q)=(151,117,-10)\n\n"},
      // An index is printed as it is, whatever the colour table holds.
      {8, 0xC8, "(X,Y)=(3,4)\n(Luminance)=(200)\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    ASSERT_EQ(ZEF_OpenTextWindow(0, 0, 300, 400, 200), 0);
    ASSERT_EQ(ZEF_CreateImageEx(100, 1, "pixel", 0, 0, 120, 90, c.bits), 0);
    if (c.bits == 32) Px32(1, 3, 4) = c.value;
    else Px8(1, 3, 4) = (uint8_t)c.value;
    ASSERT_EQ(ZEF_CreateImage(2, "current", 300, 0, 120, 90, 100), 0);
    Choose(1, IDM_PIXEL, {Click(3, 4)});
    EXPECT_EQ(ZEF_CurrentImage, 1);
    tw::Pixels shown = tw::Backing(0);
    // The text is compared as pixels with a reference window of the same 400 by 200 size; Diff
    // gives -1 for unequal sizes, which fails as well.
    EXPECT_EQ(tw::Diff(shown, tw::Render(c.text, 400, 200)), 0);
    // A cancelled pick prints nothing.
    Choose(1, IDM_PIXEL, {Right()});
    EXPECT_EQ(tw::Diff(tw::Backing(0), shown), 0);
    ZEF_ResetImages();
    // The next case needs an empty window, or its output would follow the text printed here.
    tw::ResetTextWindows();
  }
}

TEST_F(Menu, PickTakesTheDrawingColourFromAPixel) {
  ASSERT_EQ(ZEF_CreateImage(1, "colour", 0, 0, 120, 90, 100), 0);
  ASSERT_EQ(ZEF_CreateImage8(2, "indexed", 300, 0, 120, 90, 100), 0);
  uint32_t table[256];
  // Each entry has its index as the red byte, so entry 0x21 is 0x2155AA and cannot be mistaken for
  // the index itself.
  for (int k = 0; k < 256; k++) table[k] = (uint32_t)k << 16 | 0x0055AA;
  // The palette call names no slot; it works on the current image.
  ZEF_PushImage(2);
  ASSERT_EQ(ZEF_SetPalette(table, 256), 0);
  Px32(1, 5, 6) = 0x123456;
  Px8(2, 7, 8) = 0x21;
  zef_tc = 0x0A0B0C;
  struct Case { int slot; int x, y; int color, tttc; };
  // For the 8-bit image zef_color receives the raw index and zef_tttc the colour behind it. zef_tc
  // keeps its marker value in both cases.
  const Case cases[] = {{1, 5, 6, 0x123456, 0x123456}, {2, 7, 8, 0x21, 0x2155AA}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    Choose(c.slot, IDM_COLOR_PICK, {Click(c.x, c.y)});
    EXPECT_EQ(zef_color, c.color);
    EXPECT_EQ(zef_tttc, c.tttc);
    EXPECT_EQ(zef_tc, 0x0A0B0C);
    EXPECT_EQ(ZEF_CurrentImage, c.slot);
  }
  // A cancelled pick keeps the colours.
  Choose(1, IDM_COLOR_PICK, {Right()});
  // Still the index from slot 2, although the cancelled pick ran on slot 1.
  EXPECT_EQ(zef_color, 0x21);
}

ZpColor g_offered = 0, g_custom_seen[16];
int g_answers = 0;
bool ChooseTeal(ZpColorDialog* d) {
  // Stands in for a user who accepts teal. The custom colours are copied before one is changed, so
  // the test sees them as offered; the first answer writes 0x00AA00 to entry 0, and the modulo
  // keeps later answers within the 16 entries.
  g_offered = d->colour;
  memcpy(g_custom_seen, d->custom, sizeof g_custom_seen);
  d->custom[g_answers % 16] = 0x00AA00 + (ZpColor)g_answers;
  g_answers++;
  d->colour = 0x008080;
  return true;
}
bool Cancel(ZpColorDialog* d) {
  // Records the same data but returns false, the answer for a cancelled dialog.
  g_offered = d->colour;
  memcpy(g_custom_seen, d->custom, sizeof g_custom_seen);
  return false;
}

TEST_F(Menu, ChangeSetsAllThreeColoursAndKeepsTheCustomColours) {
  ASSERT_EQ(ZEF_CreateImage(1, "colour", 0, 0, 16, 16, 100), 0);
  // Restarting the count makes the hook write entry 0, which is checked after the second dialog.
  g_answers = 0;
  zef_color = 0x7F123456;  // the top byte is not a colour
  zef_tc = 1;
  zef_tttc = 2;
  ZP_TestSetColorDialogHook(ChooseTeal);
  Choose(1, IDM_COLOR_CHANGE);
  EXPECT_EQ(g_offered, 0x123456u);
  for (ZpColor c : g_custom_seen) EXPECT_EQ(c, 0u);  // black at start
  EXPECT_EQ(zef_color, 0x008080);
  EXPECT_EQ(zef_tc, 0x008080);
  EXPECT_EQ(zef_tttc, 0x008080);
  // A cancel stores the starting colour in all three; custom colours stay.
  zef_tc = 5;
  ZP_TestSetColorDialogHook(Cancel);
  Choose(1, IDM_COLOR_CHANGE);
  // The offer comes from zef_color, not from zef_tc, which was just set to 5.
  EXPECT_EQ(g_offered, 0x008080u);
  // The entry written during the first dialog is offered again, so the list outlives a single
  // dialog.
  EXPECT_EQ(g_custom_seen[0], 0x00AA00u);
  EXPECT_EQ(zef_tc, 0x008080);
}

}  // namespace
