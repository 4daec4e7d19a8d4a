-- Demo message texts of the languages database: a handful of the system's error numbers in English and
-- German. ID is the error number less 0x80040200 (30789 is 0x80047A45).

INSERT INTO Errors (ID, Severity, English, German)
VALUES
  (30120, 1, 'Corrected count below the minimum count rate', 'Korrigierte Zählrate unter der Mindestzählrate'),
  (30131, 1, 'Kit adjustment accepted', 'Kitjustierung angenommen'),
  (30789, 3, 'PRINTING ERROR', 'DRUCKFEHLER'),
  (30801, 2, 'The report was printed with errors', 'Der Bericht wurde mit Fehlern gedruckt'),
  (31800, 2, 'QC data not found', 'QC-Daten nicht gefunden'),
  (31801, 2, 'QC run failed the single rule', 'QC-Lauf hat die Einzelregel verletzt'),
  (31802, 2, 'QC run failed the multirules', 'QC-Lauf hat die Multiregeln verletzt'),
  (31803, 1, 'QC run has too few valid control results', 'QC-Lauf hat zu wenige gültige Kontrollergebnisse'),
  (31804, 1, 'QC run has too many valid control results', 'QC-Lauf hat zu viele gültige Kontrollergebnisse');
