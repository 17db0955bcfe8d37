// The position-display and MTC-out threads' passes, by engine state (the
// loops themselves are app/worker_threads.cpp).
#pragma once

void RunPositionDisplayPass();
void RunMtcOutPass();
