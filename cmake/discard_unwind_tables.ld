/* Added to ld's own script for the i686 exe (INSERT): the DWARF unwind
   tables the runtime's objects bring. Nothing registers or reads them in a
   program without exceptions. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame*) }
}
INSERT BEFORE .text;
