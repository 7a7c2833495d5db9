#pragma once
// The composition of the game: every component type the scenes name, and every side a lower
// subsystem reaches through an interface, installed in one place for each way `holdout` runs.

// Registers the scene component types and connects the per-frame facilities; once per process.
void RegisterGameTypes();

// Installs the game's sides of the run (profile links, table steps, sounds, tallies); after the
// services exist.
void InstallRunSides();
