// Control-client commands of the windowed program: choosing a page, writing
// pictures of the main window and of each dialog (filled with what the
// program holds now), and reading the event loop's longest stall.
#pragma once

class TfrmMainForm;
void RegisterWindowCommands(TfrmMainForm* form);
