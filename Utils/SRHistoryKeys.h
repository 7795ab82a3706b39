#pragma once
// Keys of a history entry: a recorded file {SR_File_Path}, or a track added to the music library
// {SR_iTunes_Track_DB_ID, SR_iTunes_Track_Name, SR_iTunes_Track_Date_Added,
// SR_iTunes_Track_Size}. The same dictionary is the userInfo of SR_Add_File_History.

inline constexpr const char* SR_File_Path = "SR_File_Path";
inline constexpr const char* SR_iTunes_Track_DB_ID = "SR_iTunes_Track_DB_ID";
inline constexpr const char* SR_iTunes_Track_Name = "SR_iTunes_Track_Name";
inline constexpr const char* SR_iTunes_Track_Date_Added = "SR_iTunes_Track_Date_Added";
inline constexpr const char* SR_iTunes_Track_Size = "SR_iTunes_Track_Size";
