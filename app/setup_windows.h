// The setup windows of the Options menu: audio devices, MIDI devices, sync
// devices and file paths. Each refuses to open while the engine runs.
#pragma once

void OpenAudioDeviceSetup();
void OpenMidiDeviceSetup();
void OpenSyncDeviceSetup();
void OpenPathSetup();
