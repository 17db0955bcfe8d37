// The start and stop handshakes of the worker threads that the engine and the
// session operations call. The thread records and loops live beside these.
#pragma once

void StartEngineThreads();
void ResumeTransportThreads();
void SuspendTransportThreads();
// Every read or replacement of the session's files and regions is bracketed by
// these two so the cache thread never reads a region that is changing.
void PauseRegionCacheThread();
void ResumeRegionCacheThread();
// True from a pause until the next resume: the cache thread's walks stop early.
bool RegionCachePauseRequested();
