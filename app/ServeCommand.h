#pragma once
// `holdout serve`: runs the stand-in game server over a (secure) WebSocket until told to stop.

// argv[0] is "serve"; returns the process exit code.
int RunServeCommand(int argc, char** argv);
