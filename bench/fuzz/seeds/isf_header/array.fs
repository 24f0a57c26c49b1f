// no header
/*[1,2]*/