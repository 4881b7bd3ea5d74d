// main.cpp — the server program: one executable that runs every daemon, service and window role.
#include "zebcpxd/SimframeRoles.h"

// The role table: each daemon, the web server, the script interpreter and the console
// module register their entry here as they are built into the program (ZebcpxdMain.h,
// SimframeRoles.h). Roles without an entry report that they are not built yet.
int main(int argc, char** argv) { return msgkit::SimframeMain(argc, argv); }
