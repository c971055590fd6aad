#pragma once
// The terminal backend: the emulated PC shown in a real terminal.
