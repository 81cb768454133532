// A header the higher folder may include.
#pragma once
