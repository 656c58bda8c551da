// Command ids of every library window, in one list so that no two commands
// share an id by accident.  Popup menus and Ctrl shortcuts post them as the
// low word of a command message.
#pragma once

enum : int {
  // main window
  IDM_START = 1001,
  IDM_EXIT = 1002,
  IDM_STOP = 1003,
  IDM_PASTE = 1026,
  IDM_IMAGE_WINDOW = 1027,
  IDM_TEXT_WINDOW = 1028,
  IDM_INPUT_BOX = 1044,
  IDM_WINDOW_INFO = 1045,      // also the text window's "Window Info."
  IDM_BUTTON_BOX = 1051,
  IDC_STATUS = 2001,           // control id of the status line

  // image windows
  IDM_LOAD_IMAGE = 1004,
  IDM_DESTROY_IMAGE = 1005,
  IDM_ZOOM_50 = 1007,
  IDM_ZOOM_100 = 1008,
  IDM_ZOOM_200 = 1009,
  IDM_SAVE_AS = 1010,
  IDM_CUT = 1011,
  IDM_COPY = 1012,
  IDM_PASTE_AT_CLICK = 1013,
  IDM_PASTE_AT_ORIGIN = 1014,
  IDM_ZOOM_PROMPT = 1046,
  IDM_RESIZE_PROMPT = 1047,

  // the processing menu of image windows (the image tools)
  IDM_PIXEL = 1015,
  IDM_LINE_RGB = 1016,
  IDM_LINE_HSV = 1017,
  IDM_LINE_YCRCB = 1018,
  IDM_CLIPPING = 1019,         // also Ctrl+R
  IDM_LINE_CRCB = 1021,
  IDM_AREA_CRCB = 1022,
  IDM_COLOR_CHANGE = 1031,
  IDM_LINE_NORMAL = 1032,
  IDM_LINE_HORZ = 1034,
  IDM_LINE_VERT = 1035,
  IDM_BOX_NORMAL = 1036,
  IDM_BOX_FILL = 1037,
  IDM_BOX_XOR = 1038,
  IDM_CIRCLE_NORMAL = 1039,
  IDM_CIRCLE_FILL = 1040,
  IDM_CIRCLE_XOR = 1041,
  IDM_DRAW_TEXT = 1042,
  IDM_PAINT = 1043,
  IDM_TRUETYPE_DRAW = 1048,
  IDM_FONT_CHANGE = 1049,
  IDM_COLOR_PICK = 1052,
  IDM_PATTERN_RGB = 1053,
  IDM_PATTERN_HSV = 1054,
  IDM_PATTERN_YCRCB = 1055,
  IDM_INVERT = 1058,
  IDM_HFLIP = 1059,
  IDM_VFLIP = 1060,
  IDM_ROTATE_RIGHT = 1061,
  IDM_ROTATE_LEFT = 1062,
  IDM_SIZE_50 = 1063,
  IDM_SIZE_71 = 1064,
  IDM_SIZE_141 = 1065,
  IDM_SIZE_200 = 1066,
  IDM_PATTERN_YUV = 1067,
  IDM_PATTERN_YIQ = 1068,
  IDM_LINE_LUMI = 1070,
  IDM_PATTERN_GREY = 1071,

  // text windows
  IDM_TW_DESTROY = 1006,
  IDM_TW_ABOUT = 1020,
  IDM_TW_START_LOG = 1024,
  IDM_TW_STOP_LOG = 1025,
  IDM_TW_COMMAND = 1029,
  IDM_TW_COPY_LOG = 1030,
  IDM_TW_SELECT = 1069,

  // input box and button box
  IDM_IB_DESTROY = 1023,
  IDM_BB_DESTROY = 1050,
  IDM_IB_RENAME = 1056,
  IDM_BB_RENAME = 1057,
  ZEF_BB_FIRST_ID = 3000,      // control id of button 0; button i has 3000 + i
};
