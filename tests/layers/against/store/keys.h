#pragma once
// A game header the kit may not see.
