// The download items in the state document: section "msdi", written from
// the model (StateSections) whenever a stored part of it changes; the
// start-up read rebuilds the model from the section.
#pragma once

#include <string>

#include "sharedown/ShareDownInfo.h"

// The section's writer follows the model's life (CreateShareDownInfo, FreeShareDownInfo).
void AttachShareDownSection();
void DetachShareDownSection();

// The count of download items ever added ("sdc"), as read at start.
int32_t ShareDownCounter();

// Rebuilds the model from "msdi" (start-up, once, before any run).
void ReadShareDownXml();
