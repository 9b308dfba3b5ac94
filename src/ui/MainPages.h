// The three pages of the main window, one file each. Each reads its
// toolkit-neutral rows, renders them, applies its tool bar rules and turns
// commands into feature operations; nothing here decides what a row shows
// or when a button works.
#pragma once

#include "ui/PageParts.h"
#include "ui/ReceivingPage.h"
#include "ui/SendingPage.h"
#include "ui/SharingPage.h"
