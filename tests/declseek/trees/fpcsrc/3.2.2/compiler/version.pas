unit version;
interface
    const
       version_nr = '3';
       release_nr = '2';
       patch_nr   = '2';
implementation
end.
