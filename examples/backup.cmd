@echo off
rem examples/backup.cmd - a batch file with its script code embedded: the command processor
rem runs the tamro line, jumps over the script to :TAMRO_EXIT and goes on there; tamro reads
rem only the lines between the two marker lines. From a shell: tamro backup.cmd FILE...
tamro %0 %*
GOTO TAMRO_EXIT

// Copies each file named to NAME.bak and says how many bytes it copied.
Copy(from, to)
{
   if ( !(in = fopen(from, "rb")) )
      return -1;
   if ( !(out = fopen(to, "wb")) ) {
      fclose(in);
      return -1;
   }
   for ( n = 0; (c = fgetc(in)) != EOF; n++ )
      fputc(c, out);
   fclose(in);
   fclose(out);
   return n;
}

main(argc, argv)
{
   failed = 0;
   for ( i = 1; i < argc; i++ ) {
      sprintf(target, "%s.bak", argv[i]);
      if ( (n = Copy(argv[i], target)) < 0 ) {
         printf("%s: not copied\n", argv[i]);
         failed = 1;
      } else {
         printf("%s -> %s (%d bytes)\n", argv[i], target, n);
      }
   }
   return failed;
}
:TAMRO_EXIT
echo Backup done.
