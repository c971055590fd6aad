#pragma once
#include <string>
#include "high/config.h"
