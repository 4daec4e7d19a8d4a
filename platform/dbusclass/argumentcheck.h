#pragma once
// The arguments of a call of a served method. Qt answers a call whose arguments no slot of the
// interface takes (another type, another number) with UnknownMethod, as if the method were not there.
// A served class's adaptor therefore has a subclass that gives each method a second slot taking the
// call alone: Qt delivers such a call there, and the slot answers it InvalidArgs through this check,
// naming the method, the arguments it takes and those it was given. A method without arguments comes
// to that slot always (its right call too): the check lets the right call through to the method.
#include <QDBusConnection>
#include <QDBusMessage>

namespace platform::dbusclass {

class ArgumentCheck {
 public:
  // True when `call` carries the D-Bus signature `takes` ("" for none); otherwise answers the call
  // InvalidArgs on `bus` (no other answer follows) and is false.
  static bool takes(const QDBusConnection& bus, const QDBusMessage& call, const char* takes);
};

}  // namespace platform::dbusclass
