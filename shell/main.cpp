/*
 * Hands the process to ZEF_Run, whose result becomes the exit status.
 */
#include "zeflib/zeflib.h"

int main(int argc, char** argv) { return ZEF_Run(argc, argv); }
