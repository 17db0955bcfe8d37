// The setup program's process entry: the arguments to the layer, the display
// started, then the setup's own entry.
#include <string>

#include "platform/display/display.h"
#include "platform/fs/command_line.h"
#include "platform/ui/messages.h"
#include "setup/setup.h"

int main(int argc, char** argv) {
    plat::setProcessArguments(argc, argv);
    if (!plat::startDisplay()) return 1;
    const std::string commandLine = plat::programCommandLine();
    const int result = SetupWinMain(1, 0, commandLine.c_str(), plat::kShowNormal);
    plat::stopDisplay();
    return result;
}
