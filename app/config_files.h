// The Fx group file "ZunVorkelFx.grp" and the custom-control file
// "ZunVorkelCustomCtrl.dat".
#pragma once

void ReadFxGroupFile();
void WriteFxGroupFile();
void WriteCustomCtrlFile();
