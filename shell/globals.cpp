// The runtime shell's global state: control flags, start-up folders, the main
// window's handles and the request mailbox.
#include "shell/shell.h"

std::atomic<int> zef_start{0};
std::atomic<int> zef_running{0};
std::atomic<int> zef_stop{0};
std::atomic<int> zef_exit{0};

int zef_instance = 0;
char open_directory[260];
char save_directory[260];
char log_directory[260];
char16_t open_directory_w[260];
char16_t save_directory_w[260];
char16_t log_directory_w[260];
ZpFont drawing_font = nullptr;
ZpWindow zef_main_window = 0;
ZpWindow zef_status_window = 0;
ZpMenu zef_menu_bar = nullptr;
int zef_display_bits = 0;
ZpThread zef_user_thread = nullptr;
double ms_per_tick = 0.0;

RequestMailbox zef_mailbox;
std::atomic<int> zef_quit_seen{0};
