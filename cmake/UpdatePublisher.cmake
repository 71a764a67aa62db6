# vusk_update_publisher(TARGET PEM RELEASE): the program TARGET takes program updates signed with the
# Ed25519 public key in the PEM file (empty: it takes none) and counts itself as the publisher's release
# RELEASE (a whole number, 0 = not named). Its main hands both to UpdateManifest::SetPublisher.
function(vusk_update_publisher target pem release)
    set(key "")
    if(pem)
        if(NOT EXISTS "${pem}")
            message(FATAL_ERROR "VUSK_UPDATE_PUBLIC_KEY: ${pem} does not exist")
        endif()
        file(READ "${pem}" text)
        if(NOT text MATCHES "-----BEGIN PUBLIC KEY-----")
            message(FATAL_ERROR "VUSK_UPDATE_PUBLIC_KEY: ${pem} holds no PEM public key "
                                "(openssl pkey -in publisher.pem -pubout -out publisher.pub)")
        endif()
        string(REGEX REPLACE "-----[A-Z ]+-----|[\r\n\t ]" "" key "${text}")
        # The test key of earlier builds, whose private half lay in the repository, is no build's key,
        # whatever file holds it.
        if(key STREQUAL "MCowBQYDK2VwAyEAgaWXTcnPOstEWIKVpoayNaswR1WRX7Og4L+/Sq+vqM4=")
            message(FATAL_ERROR "VUSK_UPDATE_PUBLIC_KEY: ${pem} holds the retired test key of earlier builds, "
                                "whose private half is public; sign updates with a key of your own")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${pem}")
    endif()
    if(NOT release MATCHES "^[0-9]+$")
        message(FATAL_ERROR "VUSK_RELEASE: ${release} is no whole number")
    endif()
    target_compile_definitions(${target} PRIVATE VUSK_UPDATE_PUBLIC_KEY="${key}" VUSK_RELEASE=${release})
endfunction()
