; ZELTA.CTL - the regions and nets kept whole, one entry per line, in any case.
; A line beginning with ";" matches no region or host line, so it serves as a comment;
; the first EMPTY line ends the list, so keep no blank lines in this file.
;
; Region 13 whole (and every region whose number begins with 13: 130, 1300, ...).
REGION,13
; A one-digit region needs the comma after it.
REGION,1,
; Net 260 only: the comma after the number stops at 260.
HOST,260,
; Net 102 and every net whose number begins with 102.
HOST,102
