// The process entry: hands the arguments to the layer, which builds the
// program's command line from them, starts the display (headless or SDL2, as
// ZV_DISPLAY or the desktop says), and runs the workstation's WinMain.
#include <string>

#include "app/startup.h"
#include "platform/display/display.h"
#include "platform/fs/command_line.h"
#include "platform/ui/messages.h"

int main(int argc, char** argv) {
    plat::setProcessArguments(argc, argv);
    if (!plat::startDisplay()) return 1;
    const std::string commandLine = plat::programCommandLine();
    const int result = WinMain(1, 0, commandLine.c_str(), plat::kShowNormal);
    plat::stopDisplay();
    return result;
}
