#pragma once
// `holdout play`: boots the game like `holdout`, begins a chapter from the front end and plays
// it with the real game states on the virtual clock until the menu scene loads again, printing
// a line per wave and the chapter's result with the server's rewards. A run killed mid-chapter
// resumes from its resume save on the next `holdout play`.

// argv[0] is "play"; returns the process exit code (0 a played chapter, 1 failure, 2 bad usage).
int RunPlayCommand(int argc, char** argv);
