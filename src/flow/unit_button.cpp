/*
 * Gives ClickMe an empty body, so a call leaves u untouched.
 */
#include "flow/unit_button.h"

void UnitButton::ClickMe() {}
