// Drawing colours, the text position and the pick state shared by the image tools.
#include "zeflib.h"

int zef_color = 0xFFFFFF;
int zef_tc = 0x000000;
int zef_tttc = 0xFFFFFF;
int zef_text_x = 0, zef_text_y = 0, zef_text_left = 0;

volatile int pick_active = 0;
volatile int pick_target = 0;
volatile int pick_moved = 0, pick_move_x = 0, pick_move_y = 0;
volatile int pick_clicked = 0, pick_x = 0, pick_y = 0, pick_shift = 0;
volatile int pick_cancel = 0;
