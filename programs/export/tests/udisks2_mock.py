'''A mock UDisks2 service for the removable-drive tests (a python-dbusmock template).

The object manager at /org/freedesktop/UDisks2 lists drives and their file systems. The mock's
AddDrive(name, mount_point, removable, ejectable, can_power_off, busy) adds a drive with one block
device that carries a file system mounted at mount_point; RemoveDrive(name) takes both away. Both
send InterfacesAdded and InterfacesRemoved as UDisks2 does. Unmount clears the mount points (or fails
with DeviceBusy for a busy drive); Eject and PowerOff only record that they were called.
'''

import dbus

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = True
IS_OBJECT_MANAGER = True

DRIVE = 'org.freedesktop.UDisks2.Drive'
BLOCK = 'org.freedesktop.UDisks2.Block'
FILESYSTEM = 'org.freedesktop.UDisks2.Filesystem'


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {'Version': dbus.String('2.9.4', variant_level=1)})


def byte_string(text):
    return dbus.Array([dbus.Byte(b) for b in text.encode() + b'\0'], signature='y')


@dbus.service.method(MOCK_IFACE, in_signature='ssbbbb', out_signature='s')
def AddDrive(self, name, mount_point, removable, ejectable, can_power_off, busy):
    drive = f'/org/freedesktop/UDisks2/drives/{name}'
    block = f'/org/freedesktop/UDisks2/block_devices/{name}1'
    self.AddObject(drive, DRIVE, {
        'Id': dbus.String(name),
        'Removable': dbus.Boolean(removable),
        'MediaRemovable': dbus.Boolean(removable),
        'Ejectable': dbus.Boolean(ejectable),
        'CanPowerOff': dbus.Boolean(can_power_off),
    }, [('Eject', 'a{sv}', '', ''), ('PowerOff', 'a{sv}', '', '')])
    self.AddObject(block, BLOCK, {
        'Drive': dbus.ObjectPath(drive),
        'Device': byte_string(f'/dev/{name}1'),
        'IdLabel': dbus.String(name.upper()),
    }, [])
    unmount = ("raise dbus.exceptions.DBusException('target is busy', "
               "name='org.freedesktop.UDisks2.Error.DeviceBusy')" if busy else
               "self.UpdateProperties('%s', {'MountPoints': dbus.Array([], signature='ay')})" % FILESYSTEM)
    filesystem = mockobject.objects[block]
    filesystem.AddProperties(FILESYSTEM, {'MountPoints': dbus.Array([byte_string(mount_point)], signature='ay')})
    filesystem.AddMethods(FILESYSTEM, [('Unmount', 'a{sv}', '', unmount)])
    self.object_manager_emit_added(drive)
    self.object_manager_emit_added(block)
    return block


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def RemoveDrive(self, name):
    for path in (f'/org/freedesktop/UDisks2/block_devices/{name}1', f'/org/freedesktop/UDisks2/drives/{name}'):
        interfaces = dbus.Array(list(mockobject.objects[path].props.keys()), signature='s')
        self.EmitSignal('org.freedesktop.DBus.ObjectManager', 'InterfacesRemoved', 'oas', [dbus.ObjectPath(path), interfaces])
        self.RemoveObject(path)
