// Test kit: filled in with temporary folders, fake programs and an event recorder.
#pragma once
