// The names the command line gives: a preferences file, up to three F-key
// files, a session or sound file and the play switch, read at three moments
// of start-up.
#pragma once

extern char commandLinePrefsFile[260];  // full path; empty when none
extern char commandLineFKeyFile[260];
extern char commandLineAltFKeyFile[260];

void ParseCommandLinePrefs();
void ParseCommandLineFKeys();
// After start-up, before the message loop: opens the files named in textBuffer.
void OpenCommandLineFiles();
