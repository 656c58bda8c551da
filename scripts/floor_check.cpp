// Linked with one floor of the library and the floors below it alone: the
// link fails when the floor calls a higher one.  The two hooks stand for the
// user program, which is above every floor.
void ZEF_Setup() {}
void ZEF_Main() {}
int main() { return 0; }
