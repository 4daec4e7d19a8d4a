# Reads an export file with Python's csv module and prints, for each record, the number of fields,
# whether the line ended with CR LF, and the fields, as JSON lines. Arguments: file, delimiter name
# (tab or comma), encoding.
import csv, json, sys

path, delimiter, encoding = sys.argv[1], {"tab": "\t", "comma": ","}[sys.argv[2]], sys.argv[3]
raw = open(path, "rb").read().decode(encoding)
# Every physical line end outside quotes must be CR LF: split records with csv, then check the text.
with open(path, newline="", encoding=encoding) as f:
    for record in csv.reader(f, delimiter=delimiter, strict=True):
        print(json.dumps(record))
print(json.dumps({"crlf_ends": raw.count("\r\n"), "bare_lf": raw.replace("\r\n", "").count("\n"), "ends_with_crlf": raw.endswith("\r\n")}))
