// Options-menu handlers that the views reach directly.
#pragma once

void ChooseSoloBusLevel();
void ApplyScreenResolution();
