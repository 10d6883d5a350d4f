"""The shipped Kdenlive description against the built filter: it names the filter's service and
exactly the names the filter gives its numbers, so MLT sets the parameters it means to."""
import ctypes
import sys
import xml.etree.ElementTree as ElementTree


class ParamInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("type", ctypes.c_int), ("explanation", ctypes.c_char_p)]


class PluginInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("author", ctypes.c_char_p), ("plugin_type", ctypes.c_int),
                ("color_model", ctypes.c_int), ("frei0r_version", ctypes.c_int), ("major_version", ctypes.c_int),
                ("minor_version", ctypes.c_int), ("num_params", ctypes.c_int), ("explanation", ctypes.c_char_p)]


F0R_PARAM_DOUBLE = 1


def main(description, module):
    effect = ElementTree.parse(description).getroot()
    filter_so = ctypes.CDLL(module)
    plugin = PluginInfo()
    filter_so.f0r_get_plugin_info(ctypes.byref(plugin))
    numbers = []
    for index in range(plugin.num_params):
        info = ParamInfo()
        filter_so.f0r_get_param_info(ctypes.byref(info), index)
        if info.type == F0R_PARAM_DOUBLE:
            numbers.append(info.name.decode())
    problems = []
    if effect.get("tag") != "frei0r." + plugin.name.decode():
        problems.append("tag %r is not the filter's service frei0r.%s" % (effect.get("tag"), plugin.name.decode()))
    described = [p.get("name") for p in effect.findall("parameter")]
    if described != numbers:
        problems.append("parameters %r, the filter's numbers are %r" % (described, numbers))
    for p in effect.findall("parameter"):
        low, high, default = (float(p.get(k)) for k in ("min", "max", "default"))
        if not low <= default <= high:
            problems.append("%s: default %g outside %g to %g" % (p.get("name"), default, low, high))
    for problem in problems:
        print("kdenlive description: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
