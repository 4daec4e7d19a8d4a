#pragma once
// The owner side of data binding for every collaborator: a class declares its typed properties by
// name once, and the data-bound base that binds it (DynamicBaseCollab) looks them up by the names of
// a property-name table. A setter of a property that is written back calls PropertyChanged with the
// property's name; a value that the binding itself puts into a property is never a change.
//
// The base and its owner only point at each other; whichever goes first tells the other, so that a
// binding never fills the fields of a collaborator that is gone, and neither keeps the other alive.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace platform::db {
class BindingCollection;
}

namespace collaborators {

class DynamicBaseCollab;

class BoundCollab {
 public:
  virtual ~BoundCollab();
  BoundCollab(const BoundCollab&) = delete;
  BoundCollab& operator=(const BoundCollab&) = delete;

  // Binds the property of that name (compared without case) to the column at `column`; error 438 when
  // the class has no such property.
  void bindProperty(platform::db::BindingCollection& binding, const QString& propertyName, int column);
  // The property's current value; error 438 when there is none.
  QVariant propertyValue(const QString& propertyName) const;
  bool hasProperty(const QString& propertyName) const;

 protected:
  BoundCollab() = default;

  // Declares a property held in `field` (int32_t, int16_t, uint8_t, double for dates, bool, QString or
  // a 32-bit enumeration).
  template <typename T>
  void declareProperty(const QString& propertyName, T* field);
  // The change notice of a property that is written back.
  void PropertyChanged(const QString& propertyName);

 private:
  friend class DynamicBaseCollab;
  struct Property {
    QString name;
    std::function<void(platform::db::BindingCollection&, int)> bind;
    std::function<QVariant()> read;
  };
  const Property& property(const QString& propertyName) const;
  const Property* findProperty(const QString& propertyName) const;
  static void bindEnumeration(platform::db::BindingCollection& binding, const QString& propertyName, int column,
                              std::function<QVariant()> read, std::function<void(int32_t)> fill);
  template <typename T>
  static void bindField(platform::db::BindingCollection& binding, T* field, const QString& propertyName, int column);

  std::vector<Property> m_properties;
  DynamicBaseCollab* m_binder = nullptr;  // the base that binds this object, while both live
};

template <typename T>
void BoundCollab::declareProperty(const QString& propertyName, T* field) {
  if constexpr (std::is_enum_v<T>) {
    static_assert(sizeof(T) == sizeof(int32_t), "enumerations are 32-bit");
    m_properties.push_back(
        {propertyName,
         [field, propertyName](platform::db::BindingCollection& binding, int column) {
           bindEnumeration(
               binding, propertyName, column, [field] { return QVariant(static_cast<int32_t>(*field)); },
               [field](int32_t value) { *field = static_cast<T>(value); });
         },
         [field] { return QVariant(static_cast<int32_t>(*field)); }});
  } else {
    m_properties.push_back({propertyName,
                            [field, propertyName](platform::db::BindingCollection& binding, int column) {
                              bindField(binding, field, propertyName, column);
                            },
                            [field] { return QVariant::fromValue(*field); }});
  }
}

}  // namespace collaborators
