// Forced into the build of the real platform layer that the fault-injecting layer wraps: its
// functions take these names, and FaultPlatform.cpp defines the usual ones over them.
#pragma once

#define systemFileName realSystemFileName
#define openInputFile realOpenInputFile
#define openOutputFile realOpenOutputFile
#define identifyFile realIdentifyFile
#define readFile realReadFile
#define writeFile realWriteFile
#define closeFile realCloseFile
#define writeStandardOutput realWriteStandardOutput
#define writeStandardError realWriteStandardError
#define installStopHandler realInstallStopHandler
#define holdStops realHoldStops
#define releaseStops realReleaseStops
#define holdStopsForEnding realHoldStopsForEnding
#define prepareForWriting realPrepareForWriting
#define setUpProcess realSetUpProcess
#define exitProcess realExitProcess
