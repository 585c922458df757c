#pragma once
// The operator's side of the data files: the start-up load, the load menu and the save menu.

#include "base/base.hpp"
#include "base/file_layer.hpp"
#include "console/console.hpp"

namespace abit {

// Clears the applicants and loads "bit.dat" when it exists ("*База загружена*" at interior
// row 21, column 30); otherwise the start-up error window for the length of the error tone.
// A "bit.dat" that cannot be read to its end ends the program (fatal_error with the fault's
// number; the detail names the file, the line and what was expected there).
void startup_load(Console& console, ApplicantBase& applicants);

// Main-menu choice 4: the load window, open until its choice 5.
void load_menu(Console& console, Bases& bases);

// Main-menu choice 5: the save window, for one choice.
void save_menu(Console& console, Bases& bases);

// The same on a given file layer (tests inject faults through it).
void startup_load(Console& console, ApplicantBase& applicants, FileLayer& layer);
void load_menu(Console& console, Bases& bases, FileLayer& layer);
void save_menu(Console& console, Bases& bases, FileLayer& layer);

// The load command of one load-menu choice (1..5), in the load window. The chosen base is
// cleared first; a file that is missing gives report_file_missing, one that cannot be read
// to its end an error window naming the error number, the file and the line, and leaves
// the base empty. Never ends the program.
void perform_load(Console& console, Bases& bases, int choice,
                  FileLayer& layer = posix_file_layer());

// The save command of one save-menu choice (1..5), in the save window. A save that fails
// shows report_error with the error number and leaves the bases and the old file as they
// were. Never ends the program.
void perform_save(Console& console, Bases& bases, int choice,
                  FileLayer& layer = posix_file_layer());

}  // namespace abit
