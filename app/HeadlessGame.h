#pragma once
// `holdout` without a subcommand: starts the game services on the embedded stand-in server
// (or, with --server, on a running `holdout serve`), opens the session, fully syncs the
// player's record and reports what it has.

// argv[0] is the program; returns the process exit code (0 success, 1 failure, 2 bad usage).
int RunHeadlessGame(int argc, char** argv);
