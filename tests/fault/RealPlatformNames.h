// Forced into the build of the real platform layer that the fault-injecting layer wraps: its
// functions take these names, and FaultPlatform.cpp defines the usual ones over them. On
// POSIX its system calls for files go through FaultPlatform.cpp too, so that an error can
// be given to the real layer's own handling (retries, waits, short writes).
#pragma once

#ifndef _WIN32
#define open faultyOpen
#define read faultyRead
#define write faultyWrite
#define close faultyClose
#endif

#define systemFileName realSystemFileName
#define openInputFile realOpenInputFile
#define openOutputFile realOpenOutputFile
#define identifyFile realIdentifyFile
#define readFile realReadFile
#define writeFile realWriteFile
#define closeFile realCloseFile
#define writeStandardOutput realWriteStandardOutput
#define writeStandardError realWriteStandardError
#define closeStandardOutput realCloseStandardOutput
#define standardOutputIsFile realStandardOutputIsFile
#define standardOutputWasClosed realStandardOutputWasClosed
#define temporaryFolder realTemporaryFolder
#define createTemporaryFile realCreateTemporaryFile
#define rewindFile realRewindFile
#define installStopHandler realInstallStopHandler
#define holdStops realHoldStops
#define releaseStops realReleaseStops
#define holdStopsForEnding realHoldStopsForEnding
#define prepareForWriting realPrepareForWriting
#define setUpProcess realSetUpProcess
#define exitProcess realExitProcess
