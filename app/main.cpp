// zefmv: the multi-view movie composer.  Without arguments it starts the
// desktop interface; a movie path alone is offered by the first file dialog;
// options run the headless composition.
#include <cstdio>
#include <cstring>

#include "headless.h"
#include "player.h"
#include "runtime/runtime.h"

extern int zef_composer_hooks;

int main(int argc, char** argv) {
  if (zef_composer_hooks == 0) return 1;
  if (ZEF_IsHeadlessCommand(argc, argv)) return ZEF_HeadlessMain(argc, argv);
  if (argc == 2) {
    if (strlen(argv[1]) >= sizeof zef_initial_movie) {
      fprintf(stderr, "zefmv: the movie path is longer than 259 bytes\n");
      return ZEF_HEADLESS_BAD_ARGUMENTS;
    }
    // The dialog starts in its own folder: offer the movie by its full path.
    char16_t name[260], full[1024];
    ZP_NarrowToWide(argv[1], name, 260);
    int n = ZP_GetFullPathName(name, full, 1024);
    if (n <= 0 || ZP_WideToNarrow(full, zef_initial_movie, sizeof zef_initial_movie) >= 259)
      strcpy(zef_initial_movie, argv[1]);
  }
  return ZEF_Run(1, argv);
}
