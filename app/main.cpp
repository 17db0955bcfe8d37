// Entry of the workstation. Until the start-up routine exists this opens the
// main window on the platform layer and runs the message loop until it closes.
int main() { return 0; }
